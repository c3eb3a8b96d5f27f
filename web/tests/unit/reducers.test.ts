import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { combinePreview } from '../../src/logic/stages';
import { reduceAnalysis, type AnalysisEvent, type AnalysisState } from '../../src/state/features/analysis';
import { reduceAppData, type AppDataEvent, type AppDataState } from '../../src/state/features/appdata';
import { reduceClean, type CleanEvent, type CleanState } from '../../src/state/features/clean';
import { homeView, initialPageState, isBusy, reducePage } from '../../src/state/page';
import { pollMs, Progress, shareDone } from '../../src/state/progress';
import type { Activity } from '../../src/state/activity';
import type { AppDataCleanupPlan } from '../../src/types';
import { idleOperation, makeResult } from './fixtures';
import { deferred, fakeApi, loaded } from './harness';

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
    ['a clean starts only from a confirmed plan', { phase: 'idle' }, { type: 'clean/started', steps: 1, activity }, 'idle'],
    ['a second plan does not start while one is being made', { phase: 'running', activity, stopping: false }, { type: 'clean/planning', steps: 1 }, 'running'],
    ['clearing the analysis drops a plan waiting for confirmation', { phase: 'confirming', workflow }, { type: 'analysis/cleared' }, 'idle'],
    ['clearing the analysis leaves a running clean alone', { phase: 'running', activity, stopping: false }, { type: 'analysis/cleared' }, 'running'],
    ['declining is ignored while the clean runs', { phase: 'running', activity, stopping: false }, { type: 'clean/declined' }, 'running'],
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
    expect(reducePage(state, { type: 'clean/ended', outcome: 'cleaned' })).toBe(state);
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
    state = reducePage(state, { type: 'quarantine/started', operation: 'restore', activity });
    expect([isBusy(state), homeView(state)]).toEqual([true, 'cleaning']);
  });
});

describe('progress estimates', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const answer = (filesDone: number) => ({
    ...idleOperation,
    operation: 'clean' as const,
    filesDone,
    operations: [{ ...idleOperation, operation: 'clean' as const, filesDone }],
  });

  it('asks four times a second while work runs and forgets the answer when the last run ends', async () => {
    let asked = 0;
    const progress = new Progress({ GetOperationProgress: async () => answer(++asked) });
    const work = deferred<string>();
    const overlapping = deferred<void>();
    const done = progress.during(() => work.promise);
    const other = progress.during(() => overlapping.promise);
    await vi.advanceTimersByTimeAsync(pollMs * 4 + 1);
    expect(asked).toBe(5);
    expect(progress.get()?.filesDone).toBe(5);
    work.resolve('sonuç');
    expect(await done).toBe('sonuç');
    // The other run still goes on: the answers keep coming.
    await vi.advanceTimersByTimeAsync(pollMs);
    expect(progress.get()?.filesDone).toBe(6);
    overlapping.resolve();
    await other;
    expect(progress.get()).toBeNull();
    await vi.advanceTimersByTimeAsync(pollMs * 4);
    expect(asked).toBe(6);
  });

  it('waits for a slow answer instead of asking over it, and drops one that comes after the work', async () => {
    const slow = deferred<ReturnType<typeof answer>>();
    let asked = 0;
    const progress = new Progress({ GetOperationProgress: () => (asked++, slow.promise) });
    const work = deferred<void>();
    const done = progress.during(() => work.promise);
    await vi.advanceTimersByTimeAsync(pollMs * 8);
    expect(asked).toBe(1);
    work.resolve();
    await done;
    slow.resolve(answer(3));
    await vi.advanceTimersByTimeAsync(1);
    expect(progress.get()).toBeNull();
  });

  it('gives a share only where the service knows the totals', () => {
    expect(shareDone({ ...idleOperation, totalsKnown: true, bytesDone: 25, bytesTotal: 100, filesDone: 9, filesTotal: 10 })).toBe(0.25);
    expect(shareDone({ ...idleOperation, totalsKnown: true, filesDone: 3, filesTotal: 4 })).toBe(0.75);
    expect(shareDone({ ...idleOperation, totalsKnown: false, filesDone: 3, filesTotal: 4 })).toBeNull();
    expect(shareDone({ ...idleOperation, totalsKnown: true })).toBeNull();
  });

  it('a new answer reaches the progress listeners and not the page state', async () => {
    let asked = 0;
    const page = await loaded(fakeApi({ Analyze: () => new Promise(() => undefined), GetOperationProgress: async () => answer(++asked) }));
    const run = page.analyze();
    await vi.advanceTimersByTimeAsync(10);
    let pageChanges = 0;
    let ticks = 0;
    page.store.subscribe(() => pageChanges++);
    page.progress.subscribe(() => ticks++);
    await vi.advanceTimersByTimeAsync(pollMs * 5);
    expect(ticks).toBe(5);
    expect(pageChanges).toBe(0);
    await page.cancelAnalysis();
    void run;
  });
});
