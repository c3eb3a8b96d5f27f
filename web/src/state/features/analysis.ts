import { failures, notes } from '../../messages';
import { preselectedAppData, type Findings } from '../../logic/summary';
import { list, type AppDataInventoryReport, type ScanReport } from '../../types';
import { errorText } from '../errorText';
import type { Workflow } from '../workflow';

/**
 * The analysis of the selected rules and, optionally, of AppData. A run is
 * identified by its generation; results of a run that is no longer the
 * scanning one (cancelled, or replaced by a newer run) are dropped.
 */
export type AnalysisState =
  | { phase: 'idle' }
  | { phase: 'scanning'; generation: number; withAppData: boolean }
  | ({ phase: 'complete'; warnings: string[] } & Findings)
  | { phase: 'error'; warnings: string[] };

export type AnalysisEvent =
  | { type: 'analysis/refused' }
  | { type: 'analysis/started'; generation: number; withAppData: boolean }
  | {
      type: 'analysis/finished';
      generation: number;
      scan: ScanReport | null;
      inventory: AppDataInventoryReport | null;
      warnings: string[];
    }
  | { type: 'analysis/failed'; generation: number; error: string }
  /**
   * The selection or the system changed: whatever was found no longer applies.
   * `cancelled`: the user stopped the analysis.
   */
  | { type: 'analysis/cleared'; cancelled?: true };

export const idleAnalysis: AnalysisState = { phase: 'idle' };

function isRun(state: AnalysisState, generation: number): boolean {
  return state.phase === 'scanning' && state.generation === generation;
}

export function reduceAnalysis(state: AnalysisState, event: AnalysisEvent): AnalysisState {
  switch (event.type) {
    case 'analysis/refused':
      return { phase: 'error', warnings: [] };
    case 'analysis/started':
      return { phase: 'scanning', generation: event.generation, withAppData: event.withAppData };
    case 'analysis/finished':
      if (!isRun(state, event.generation)) return state;
      return { phase: 'complete', scan: event.scan, inventory: event.inventory, warnings: event.warnings };
    case 'analysis/failed':
      if (!isRun(state, event.generation)) return state;
      return { phase: 'error', warnings: [event.error] };
    case 'analysis/cleared':
      return state.phase === 'idle' ? state : idleAnalysis;
    default:
      return state;
  }
}

const nothingFound: Findings = { scan: null, inventory: null };

/** The reports of a completed analysis, for the complete view and the dialogs. */
export function analysisResults(state: AnalysisState): Findings {
  return state.phase === 'complete' ? { scan: state.scan, inventory: state.inventory } : nothingFound;
}

export const minimumAnalysisMs = 1800;

type Outcome<T> = { ok: true; value: T } | { ok: false; error: string } | undefined;

async function settle<T>(promise: Promise<T>): Promise<Outcome<T>> {
  try {
    return { ok: true, value: await promise };
  } catch (error) {
    return { ok: false, error: errorText(error) };
  }
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

let generations = 0;

/**
 * Runs the rule analysis and the AppData inventory side by side, shows the
 * results no sooner than 1800 ms after the start and reports what went wrong
 * with either part.
 */
export async function analyze(flow: Workflow): Promise<void> {
  const { api, store, server, progress, notify } = flow;
  const generation = ++generations;
  store.dispatch({ type: 'screen', screen: 'dashboard' });
  const known = new Set(server.rules().map((rule) => rule.key));
  const ruleKeys = [...store.get().selection.ruleKeys].filter((key) => known.has(key));
  const withAppData = store.get().settings.includeAppData;
  if (ruleKeys.length === 0 && !withAppData) {
    store.dispatch({ type: 'analysis/refused' });
    notify('warning', notes.noTarget);
    return;
  }

  store.dispatch({ type: 'analysis/started', generation, withAppData });
  const startedAt = Date.now();
  const isCurrent = () => isRun(store.get().analysis, generation);
  const waitMinimum = () => sleep(Math.max(0, minimumAnalysisMs - (Date.now() - startedAt)));

  try {
    await api.BeginAnalysis();
    const [scanOutcome, inventoryOutcome] = await progress.during(() =>
      Promise.all([
        ruleKeys.length > 0 ? settle(api.Analyze(ruleKeys)) : Promise.resolve(undefined),
        withAppData ? settle(api.AnalyzeAppDataInventory()) : Promise.resolve(undefined),
      ]),
    );
    await waitMinimum();
    if (!isCurrent()) return;

    const scan = scanOutcome?.ok ? scanOutcome.value : null;
    const inventory = inventoryOutcome?.ok ? inventoryOutcome.value : null;
    const scanError = scanOutcome && !scanOutcome.ok ? scanOutcome.error : undefined;
    const inventoryError = inventoryOutcome && !inventoryOutcome.ok ? inventoryOutcome.error : undefined;
    if (!scan && !inventory) throw new Error(scanError ?? inventoryError ?? '');

    const warnings = [
      ...new Set([
        ...list(scan?.warnings),
        ...list(inventory?.warnings),
        ...(scanError !== undefined ? [failures.ruleAnalysisWarning(scanError)] : []),
        ...(inventoryError !== undefined ? [failures.inventoryWarning(inventoryError)] : []),
      ]),
    ];
    if (inventory) store.dispatch({ type: 'appData/preselected', items: preselectedAppData({ scan, inventory }) });
    store.dispatch({ type: 'analysis/finished', generation, scan, inventory, warnings });

    if (scanError !== undefined) notify('warning', notes.ruleAnalysisFailed(scanError));
    else if (inventoryError !== undefined) notify('warning', notes.inventoryFailed(inventoryError));
    else if (warnings.length > 0) notify('warning', notes.analysisWarnings(warnings.length));
    else {
      notify(
        'success',
        notes.analysed({
          scan: scan ? { bytes: scan.totalBytes, files: scan.totalFiles } : undefined,
          leftovers: inventory?.leftoverCount,
        }),
      );
    }
  } catch (error) {
    await waitMinimum();
    if (!isCurrent()) return;
    const message = errorText(error);
    store.dispatch({ type: 'analysis/failed', generation, error: message });
    notify('error', notes.analysisFailed(message));
  }
}

/** Drops the running analysis (its results are ignored when they arrive) and asks the service to stop it. */
export async function cancelAnalysis(flow: Workflow): Promise<void> {
  const { api, store, notify } = flow;
  store.dispatch({ type: 'analysis/cleared', cancelled: true });
  notify('info', notes.analysisCancelled);
  try {
    await api.CancelAnalysis();
  } catch (error) {
    notify('warning', notes.cancelFailed(errorText(error)));
  }
}
