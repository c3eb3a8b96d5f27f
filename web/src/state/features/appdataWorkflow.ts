import { batches, cards, notes } from '../../messages';
import { list } from '../../types';
import { errorText } from '../errorText';
import type { Workflow } from '../workflow';
import { appDataBusy } from './appdata';
import { tellRetention } from './retention';

// The AppData cleanup as the user runs it: the chosen items planned, checked
// and cleaned. Its phases are in appdata.ts.

export function toggleAppDataItem(flow: Workflow, id: string): void {
  flow.store.dispatch({ type: 'appData/toggled', id });
}

/** "Seçilenlerle devam et": closes the review and plans the cleanup of the chosen items. */
export async function planAppData(flow: Workflow): Promise<void> {
  const { api, store, notify } = flow;
  const state = store.get();
  const inventory = state.analysis.phase === 'complete' ? state.analysis.inventory : null;
  store.dispatch({ type: 'dialog/close', name: 'review' });
  const appData = state.appData;
  if (!inventory?.id || appData.phase === 'finishing' || appData.selected.size === 0 || flow.busy() || appDataBusy(appData)) {
    notify('warning', notes.selectAppData);
    return;
  }
  store.dispatch({ type: 'appData/planning' });
  try {
    const plan = await api.PlanAppDataCleanup({ inventoryId: inventory.id, itemIds: [...appData.selected], planId: '' });
    store.dispatch({ type: 'appData/planned', plan });
  } catch (error) {
    store.dispatch({ type: 'appData/planFailed' });
    notify('error', notes.appDataPlanFailed(errorText(error)));
  }
}

export function dropAppDataPlan(flow: Workflow): void {
  flow.store.dispatch({ type: 'appData/dropped' });
}

/** Runs the confirmed cleanup plan; the final check shows its progress and closes when it ends. */
export async function runAppData(flow: Workflow): Promise<void> {
  const { api, store, progress, notify } = flow;
  const appData = store.get().appData;
  if (appData.phase !== 'confirming') return;
  const { plan, selected } = appData;
  const actions = list(plan.actions);
  store.dispatch({
    type: 'appData/cleaning',
    activity: {
      phase: 'processing',
      ...cards.appDataCleaning(plan.quarantineBytes > 0),
      step: 2,
      totalSteps: 3,
      batchLabel: batches.appData(actions.length),
      targetNames: actions.map((action) => action.name),
    },
  });
  let ok = false;
  try {
    const result = await progress.during(() =>
      api.CleanAppData({ inventoryId: plan.inventoryId, itemIds: [...selected], planId: plan.id }),
    );
    store.dispatch({ type: 'appData/cleaned', activity: { phase: 'finalizing', ...cards.appDataFinalizing, step: 3 } });
    store.dispatch({ type: 'outcome/cleaned', result });
    await flow.load();
    await tellRetention(flow, result);
    flow.clearAnalysis();
    ok = result.ok;
    if (result.ok) notify('success', notes.appDataCleaned(result.freedBytes, result.quarantinedBytes));
    else notify('warning', notes.appDataPartial(list(result.warnings)[0]));
  } catch (error) {
    store.dispatch({ type: 'appData/cleanFailed' });
    notify('error', notes.appDataFailed(errorText(error)));
  } finally {
    store.dispatch({ type: 'appData/ended', ok });
  }
}
