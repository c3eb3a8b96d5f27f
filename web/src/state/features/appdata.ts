import { batches, cards, notes } from '../../messages';
import { list, type AppDataCleanupPlan } from '../../types';
import type { Activity } from '../activity';
import { errorText } from '../errorText';
import type { Workflow } from '../workflow';
import { tellRetention } from './retention';

/**
 * The review of the AppData items an analysis found, their cleanup plan (shown
 * in the final check) and its run. `selected` holds the chosen item ids.
 */
export type AppDataState =
  | { phase: 'idle'; selected: ReadonlySet<string> }
  | { phase: 'planning'; selected: ReadonlySet<string> }
  | { phase: 'confirming'; selected: ReadonlySet<string>; plan: AppDataCleanupPlan }
  | { phase: 'cleaning'; selected: ReadonlySet<string>; plan: AppDataCleanupPlan; activity: Activity }
  /** The result is in and the final check has closed; the card shows the verification. */
  | { phase: 'finishing'; activity: Activity };

export type AppDataEvent =
  | { type: 'appData/preselected'; items: ReadonlySet<string> }
  | { type: 'appData/toggled'; id: string }
  | { type: 'appData/planning' }
  | { type: 'appData/planned'; plan: AppDataCleanupPlan }
  | { type: 'appData/planFailed' }
  /** "Vazgeç" in the final check: the plan is dropped, which closes the dialog. */
  | { type: 'appData/dropped' }
  | { type: 'appData/cleaning'; activity: Activity }
  | { type: 'appData/cleaned'; activity: Partial<Activity> }
  | { type: 'appData/cleanFailed' }
  /** The run is over; `ok`: every item was cleaned. */
  | { type: 'appData/ended'; ok: boolean }
  | { type: 'analysis/started'; withAppData: boolean }
  | { type: 'analysis/cleared' };

const nothingSelected: ReadonlySet<string> = new Set();
export const idleAppData: AppDataState = { phase: 'idle', selected: nothingSelected };

const running = (state: AppDataState) => state.phase === 'cleaning' || state.phase === 'finishing';

export function reduceAppData(state: AppDataState, event: AppDataEvent): AppDataState {
  switch (event.type) {
    case 'appData/preselected':
      return running(state) ? state : { phase: 'idle', selected: event.items };
    case 'appData/toggled': {
      if (state.phase !== 'idle' && state.phase !== 'confirming') return state;
      const selected = new Set(state.selected);
      if (selected.has(event.id)) selected.delete(event.id);
      else selected.add(event.id);
      return { phase: 'idle', selected };
    }
    case 'appData/planning':
      return state.phase === 'idle' || state.phase === 'confirming' ? { phase: 'planning', selected: state.selected } : state;
    case 'appData/planned':
      return state.phase === 'planning' ? { phase: 'confirming', selected: state.selected, plan: event.plan } : state;
    case 'appData/planFailed':
      return state.phase === 'planning' ? { phase: 'idle', selected: state.selected } : state;
    case 'appData/dropped':
      return state.phase === 'confirming' ? { phase: 'idle', selected: state.selected } : state;
    case 'appData/cleaning':
      return state.phase === 'confirming' ? { ...state, phase: 'cleaning', activity: event.activity } : state;
    case 'appData/cleaned':
      return state.phase === 'cleaning' ? { phase: 'finishing', activity: { ...state.activity, ...event.activity } } : state;
    case 'appData/cleanFailed':
      return state.phase === 'cleaning' ? { phase: 'idle', selected: state.selected } : state;
    case 'appData/ended':
      return state.phase === 'finishing' ? idleAppData : state;
    case 'analysis/started':
      // A new inventory replaces the old one, and with it the choices made on it.
      return event.withAppData && !running(state) ? idleAppData : state;
    case 'analysis/cleared':
      return running(state) || (state.phase === 'idle' && state.selected.size === 0) ? state : idleAppData;
    default:
      return state;
  }
}

/** Planning or running: the review's choices are locked. (A plan waiting in the final check is not a run.) */
export function appDataBusy(state: AppDataState): boolean {
  return state.phase === 'planning' || running(state);
}

export function selectedAppData(state: AppDataState): ReadonlySet<string> {
  return state.phase === 'finishing' ? nothingSelected : state.selected;
}

export function appDataPlan(state: AppDataState): AppDataCleanupPlan | null {
  return state.phase === 'confirming' || state.phase === 'cleaning' ? state.plan : null;
}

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
