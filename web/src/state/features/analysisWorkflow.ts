import { failures, notes } from '../../messages';
import { preselectedAppData } from '../../logic/summary';
import { list } from '../../types';
import { errorText } from '../errorText';
import type { Workflow } from '../workflow';
import { isRun } from './analysis';

// The analysis as the user runs it: the service's two analyses side by side,
// their results told and the run cancelled. Its phases are in analysis.ts.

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
