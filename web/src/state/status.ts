import { status } from '../messages';
import type { AnalysisEvent, AnalysisState } from './features/analysis';
import type { AppDataEvent, AppDataState } from './features/appdata';
import type { CleanEvent, CleanState } from './features/clean';
import type { QuarantineEvent, QuarantineState } from './features/quarantine';

/** The features whose transitions the status line follows. */
export interface FeatureStates {
  analysis: AnalysisState;
  clean: CleanState;
  quarantine: QuarantineState;
  appData: AppDataState;
}

/** The page events the status line follows: the features' own, and the end of a load of the lists. */
export type StatusEvent =
  | AnalysisEvent
  | CleanEvent
  | QuarantineEvent
  | AppDataEvent
  | { type: 'selection/rulesLoaded' }
  | { type: 'lists/failed' };

/**
 * The status line after an event: what the features' last transition said.
 * Each feature event that moves a workflow on carries what its line needs; a
 * transition with nothing to say (a plan declined, an analysis cleared by a
 * new choice) leaves the line as it was, and a finished load of the lists says
 * the system is ready, also in the middle of a run.
 */
export function nextStatusLine(line: string, before: FeatureStates, after: FeatureStates, event: StatusEvent): string {
  switch (event.type) {
    case 'selection/rulesLoaded':
      return status.ready;
    case 'lists/failed':
      return status.connectionError;

    case 'analysis/refused':
      return status.noTarget;
    case 'analysis/started':
      return status.analysing(event.withAppData);
    // Results of a run that is no longer the scanning one are dropped, and say nothing.
    case 'analysis/finished':
      return after.analysis !== before.analysis ? status.analysed(event.warnings.length) : line;
    case 'analysis/failed':
      return after.analysis !== before.analysis ? status.analysisFailed : line;
    case 'analysis/cleared':
      return 'cancelled' in event && event.cancelled ? status.analysisCancelled : line;

    case 'clean/planning':
      return status.planning(event.steps);
    case 'clean/planned':
      return status.planned(event.steps);
    case 'clean/nothingPlanned':
      return status.nothingToClean;
    case 'clean/planFailed':
      return status.planFailed;
    case 'clean/started':
      return status.cleaning(event.steps);
    case 'clean/stageStarted':
      return status.stageRunning(event.stage.title, event.stage.index, event.stage.count);
    case 'clean/stopping':
      return status.cleanStopping;
    // The end of a run speaks only when a run was there to end.
    case 'clean/ended':
      if (after.clean === before.clean) return line;
      return event.outcome === 'cleaned' ? status.cleaned(true) : event.outcome === 'partial' ? status.cleanPartial : status.cleanFailed;

    case 'quarantine/started':
      return event.operation === 'restore' ? status.restoring : event.operation === 'purge' ? status.purging : status.purgingAll;
    case 'quarantine/answered':
      if (!event.complete) return line;
      return event.operation === 'restore' ? status.restored : status.purged;
    case 'quarantine/ended':
      if (event.end === 'allPurged') return status.purgedAll;
      if (event.end === 'failed') return event.operation === 'restore' ? status.restoreFailed : status.purgeFailed;
      return line;

    case 'appData/planning':
      return status.appDataPlanning;
    case 'appData/planned':
      return status.appDataPlanned;
    case 'appData/planFailed':
      return status.appDataPlanFailed;
    case 'appData/cleaning':
      return status.appDataCleaning;
    case 'appData/cleanFailed':
      return status.appDataFailed;
    // Also sent after a run that failed, which said so already: only the end of a finished run speaks.
    case 'appData/ended':
      return after.appData !== before.appData ? status.appDataCleaned(event.ok) : line;
    default:
      return line;
  }
}
