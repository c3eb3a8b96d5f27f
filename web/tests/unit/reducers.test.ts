import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { combinePreview } from '../../src/logic/stages';
import { reduceAnalysis, type AnalysisEvent, type AnalysisState } from '../../src/state/features/analysis';
import { reduceAppData, type AppDataEvent, type AppDataState } from '../../src/state/features/appdata';
import { reduceClean, type CleanEvent, type CleanState } from '../../src/state/features/clean';
import { homeView, initialPageState, isBusy, reducePage } from '../../src/state/page';
import { Estimate, scanCurve } from '../../src/state/progress';
import type { Activity } from '../../src/state/activity';
import type { AppDataCleanupPlan } from '../../src/types';
import { makeResult } from './fixtures';
import { fakeApi, loaded } from './harness';

const activity: Activity = {
  phase: 'processing',
  title: 't',
  detail: 'd',
  step: 2,
  totalSteps: 3,
  batchLabel: '',
  targetNames: [],
};

const workflow = { stages: [], appData: null, preview: combinePreview([], '') };
const plan = { id: 'p', inventoryId: 'inv', actions: [] } as unknown as AppDataCleanupPlan;
const chosen = new Set(['a']);

describe('feature reducers refuse transitions their state cannot take', () => {
  const scanning: AnalysisState = { phase: 'scanning', generation: 2, withAppData: true };
  it.each<[string, AnalysisState, AnalysisEvent, AnalysisState['phase']]>([
    ['results of the running generation complete it', scanning, { type: 'analysis/finished', generation: 2, scan: null, inventory: null, warnings: [] }, 'complete'],
    ['results of an older generation are dropped', scanning, { type: 'analysis/finished', generation: 1, scan: null, inventory: null, warnings: [] }, 'scanning'],
    ['results after a cancel are dropped', { phase: 'idle' }, { type: 'analysis/finished', generation: 2, scan: null, inventory: null, warnings: [] }, 'idle'],
    ['a failure after a cancel is dropped', { phase: 'idle' }, { type: 'analysis/failed', generation: 2, error: 'x' }, 'idle'],
  ])('analysis: %s', (_name, state, event, phase) => {
    expect(reduceAnalysis(state, event).phase).toBe(phase);
  });

  it.each<[string, CleanState, CleanEvent, CleanState['phase']]>([
    ['a clean starts only from a confirmed plan', { phase: 'idle' }, { type: 'clean/started', activity }, 'idle'],
    ['a second plan does not start while one is being made', { phase: 'running', activity }, { type: 'clean/planning' }, 'running'],
    ['clearing the analysis drops a plan waiting for confirmation', { phase: 'confirming', workflow }, { type: 'analysis/cleared' }, 'idle'],
    ['clearing the analysis leaves a running clean alone', { phase: 'running', activity }, { type: 'analysis/cleared' }, 'running'],
    ['declining is ignored while the clean runs', { phase: 'running', activity }, { type: 'clean/declined' }, 'running'],
  ])('clean: %s', (_name, state, event, phase) => {
    expect(reduceClean(state, event).phase).toBe(phase);
  });

  it.each<[string, AppDataState, AppDataEvent, AppDataState['phase']]>([
    ['a run needs a plan in the final check', { phase: 'idle', selected: chosen }, { type: 'appData/cleaning', activity }, 'idle'],
    ['a toggle while planning is ignored', { phase: 'planning', selected: chosen }, { type: 'appData/toggled', id: 'b' }, 'planning'],
    ['a toggle drops the plan', { phase: 'confirming', selected: chosen, plan }, { type: 'appData/toggled', id: 'b' }, 'idle'],
    ['a run cannot be dropped', { phase: 'cleaning', selected: chosen, plan, activity }, { type: 'appData/dropped' }, 'cleaning'],
    ['a new inventory does not end a running cleanup', { phase: 'cleaning', selected: chosen, plan, activity }, { type: 'analysis/started', withAppData: true }, 'cleaning'],
  ])('AppData: %s', (_name, state, event, phase) => {
    expect(reduceAppData(state, event).phase).toBe(phase);
  });
});

describe('page state', () => {
  const settings = { theme: 'zeon', scanMode: 'recommended', includeAppData: true } as const;

  it('an event no slice knows leaves the state object as it was', () => {
    const state = initialPageState(settings);
    expect(reducePage(state, { type: 'clean/ended' })).toBe(state);
    expect(reducePage(state, { type: 'toast/dismissed', id: 7 })).toBe(state);
  });

  it('busy and the home view follow from the features', () => {
    let state = initialPageState(settings);
    expect([isBusy(state), homeView(state)]).toEqual([false, 'ready']);
    state = reducePage(state, { type: 'analysis/started', generation: 1, withAppData: false });
    expect([isBusy(state), homeView(state)]).toEqual([true, 'scanning']);
    state = reducePage(state, { type: 'analysis/finished', generation: 1, scan: null, inventory: null, warnings: [] });
    // A completed analysis that found nothing has nothing to show.
    expect([isBusy(state), homeView(state)]).toEqual([false, 'ready']);
    state = reducePage(state, { type: 'outcome/cleaned', result: makeResult() });
    expect(homeView(state)).toBe('done');
    state = reducePage(state, { type: 'quarantine/started', activity });
    expect([isBusy(state), homeView(state)]).toEqual([true, 'cleaning']);
  });
});

describe('progress estimates', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('creep towards the ceiling and never past it; a stop sets the end value', () => {
    const estimate = new Estimate(scanCurve);
    estimate.start(6, 92);
    vi.advanceTimersByTime(220);
    expect(estimate.get()).toBe(13); // 6 + round(86 / 12)
    vi.advanceTimersByTime(220 * 200);
    expect(estimate.get()).toBe(92);
    estimate.stop(100);
    vi.advanceTimersByTime(1000);
    expect(estimate.get()).toBe(100);
  });

  it('a tick reaches the estimate’s listeners and not the page state’s', async () => {
    const page = await loaded(fakeApi({ Analyze: () => new Promise(() => undefined) }));
    const run = page.analyze();
    await vi.advanceTimersByTimeAsync(10);
    let pageChanges = 0;
    let ticks = 0;
    page.store.subscribe(() => pageChanges++);
    page.progress.scan.subscribe(() => ticks++);
    await vi.advanceTimersByTimeAsync(220 * 5);
    expect(ticks).toBe(5);
    expect(pageChanges).toBe(0);
    await page.cancelAnalysis();
    void run;
  });
});
