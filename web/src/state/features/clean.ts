import type { CleanWorkflow } from '../../logic/stages';
import type { Activity } from '../activity';

/**
 * The two-stage clean: its stages are planned, the combined preview waits for
 * the user's confirmation, then each stage is planned again and run.
 */
export type CleanState =
  | { phase: 'idle' }
  | { phase: 'planning' }
  | { phase: 'confirming'; workflow: CleanWorkflow }
  /** `stopping`: the user asked the clean to stop; no further stage starts. */
  | { phase: 'running'; activity: Activity; stopping: boolean };

/** How a clean that ran ended: everything done, part of it, or nothing. */
export type CleanEnd = 'cleaned' | 'partial' | 'failed';

/** `steps`: how many stages the plan is made for, or the clean runs (the status line counts them). */
export type CleanEvent =
  | { type: 'clean/planning'; steps: number }
  | { type: 'clean/planned'; steps: number; workflow: CleanWorkflow }
  /** The plan found nothing left to clean since the analysis. */
  | { type: 'clean/nothingPlanned' }
  | { type: 'clean/planFailed' }
  /** "Vazgeç" in the confirmation: the previewed plan is dropped unused. */
  | { type: 'clean/declined' }
  | { type: 'clean/started'; steps: number; activity: Activity }
  | { type: 'clean/progressed'; activity: Partial<Activity> }
  /** Stage `index` of `count` is checked and run. */
  | { type: 'clean/stageStarted'; stage: { title: string; index: number; count: number }; activity: Partial<Activity> }
  | { type: 'clean/stopping' }
  | { type: 'clean/ended'; outcome: CleanEnd }
  | { type: 'analysis/cleared' };

export const idleClean: CleanState = { phase: 'idle' };

export function reduceClean(state: CleanState, event: CleanEvent): CleanState {
  switch (event.type) {
    case 'clean/planning':
      return state.phase === 'idle' ? { phase: 'planning' } : state;
    case 'clean/planned':
      return state.phase === 'planning' ? { phase: 'confirming', workflow: event.workflow } : state;
    case 'clean/nothingPlanned':
    case 'clean/planFailed':
      return state.phase === 'planning' ? idleClean : state;
    case 'clean/declined':
      return state.phase === 'confirming' ? idleClean : state;
    case 'clean/started':
      return state.phase === 'confirming' ? { phase: 'running', activity: event.activity, stopping: false } : state;
    case 'clean/progressed':
    case 'clean/stageStarted':
      return state.phase === 'running' ? { ...state, activity: { ...state.activity, ...event.activity } } : state;
    case 'clean/stopping':
      return state.phase === 'running' && !state.stopping ? { ...state, stopping: true } : state;
    case 'clean/ended':
      return state.phase === 'running' ? idleClean : state;
    case 'analysis/cleared':
      // A plan waiting for confirmation belongs to the analysis that was cleared.
      return state.phase === 'confirming' ? idleClean : state;
    default:
      return state;
  }
}
