import { workflowSteps } from '../logic/stages';
import { status } from '../messages';
import type { PageEvent, PageState } from './page';

/** The features whose transitions the status line follows. */
export type FeatureStates = Pick<PageState, 'analysis' | 'clean' | 'quarantine' | 'appData'>;

/**
 * The status line after an event: what the features' last transition says.
 * A phase entered or a run ended speaks; an event its feature refused says
 * nothing; a transition that does not speak (a plan declined, an analysis
 * cleared by a new choice) leaves the line as it was. A finished load of the
 * lists says the system is ready, also in the middle of a run.
 */
export function nextStatusLine(line: string, before: FeatureStates, after: FeatureStates, event: PageEvent): string {
  const moved = (feature: keyof FeatureStates) => after[feature] !== before[feature];
  switch (event.type) {
    case 'selection/rulesLoaded':
      return status.ready;
    case 'lists/failed':
      return status.connectionError;

    case 'analysis/refused':
      return status.noTarget;
    case 'analysis/started':
      return status.analysing(event.withAppData);
    case 'analysis/finished':
      return moved('analysis') ? status.analysed(event.warnings.length) : line;
    case 'analysis/failed':
      return moved('analysis') ? status.analysisFailed : line;
    case 'analysis/cleared':
      return 'cancelled' in event && event.cancelled ? status.analysisCancelled : line;

    case 'clean/planning':
      return moved('clean') ? status.planning(event.steps) : line;
    case 'clean/planned':
      return moved('clean') && before.clean.phase === 'planning' ? status.planned(before.clean.steps) : line;
    case 'clean/nothingPlanned':
      return moved('clean') ? status.nothingToClean : line;
    case 'clean/planFailed':
      return moved('clean') ? status.planFailed : line;
    case 'clean/started':
      return moved('clean') && before.clean.phase === 'confirming' ? status.cleaning(workflowSteps(before.clean.workflow)) : line;
    case 'clean/stageStarted':
      return moved('clean') ? status.stageRunning(event.stage.title, event.stage.index, event.stage.count) : line;
    case 'clean/stopping':
      return moved('clean') ? status.cleanStopping : line;
    case 'clean/ended':
      if (!moved('clean')) return line;
      return event.outcome === 'cleaned' ? status.cleaned(true) : event.outcome === 'partial' ? status.cleanPartial : status.cleanFailed;

    case 'quarantine/started':
      if (!moved('quarantine')) return line;
      return event.operation === 'restore' ? status.restoring : event.operation === 'purge' ? status.purging : status.purgingAll;
    case 'quarantine/answered':
      if (!moved('quarantine') || !event.complete || before.quarantine.phase !== 'running') return line;
      return before.quarantine.operation === 'restore' ? status.restored : status.purged;
    case 'quarantine/ended':
      if (!moved('quarantine') || before.quarantine.phase !== 'running') return line;
      if (event.end === 'allPurged') return status.purgedAll;
      if (event.end === 'failed') return before.quarantine.operation === 'restore' ? status.restoreFailed : status.purgeFailed;
      return line;

    case 'appData/planning':
      return moved('appData') ? status.appDataPlanning : line;
    case 'appData/planned':
      return moved('appData') ? status.appDataPlanned : line;
    case 'appData/planFailed':
      return moved('appData') ? status.appDataPlanFailed : line;
    case 'appData/cleaning':
      return moved('appData') ? status.appDataCleaning : line;
    case 'appData/cleanFailed':
      return moved('appData') ? status.appDataFailed : line;
    case 'appData/ended':
      return moved('appData') ? status.appDataCleaned(event.ok) : line;
    default:
      return line;
  }
}
