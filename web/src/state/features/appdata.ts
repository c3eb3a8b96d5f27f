import type { AppDataCleanupPlan } from '../../types';
import type { Activity } from '../activity';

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
