import type { Activity } from '../activity';

/** What runs on the quarantine: a restore of one job, a purge of one job, or a purge of every job. */
export type QuarantineOperation = 'restore' | 'purge' | 'purgeAll';

/**
 * How an operation ended: `failed` (it could not be done), `allPurged` (every
 * job purged, and the user told so), or `done` (whatever else).
 */
export type QuarantineEnd = 'failed' | 'allPurged' | 'done';

/** Restoring or purging quarantine jobs: one operation at a time, shown on a progress card. */
export type QuarantineState = { phase: 'idle' } | { phase: 'running'; activity: Activity };

export type QuarantineEvent =
  | { type: 'quarantine/started'; operation: QuarantineOperation; activity: Activity }
  | { type: 'quarantine/progressed'; activity: Partial<Activity> }
  /** The service answered for one job; `complete`: every file of it was restored or purged. */
  | { type: 'quarantine/answered'; operation: QuarantineOperation; complete: boolean; activity: Partial<Activity> }
  | { type: 'quarantine/ended'; operation: QuarantineOperation; end: QuarantineEnd };

export const idleQuarantine: QuarantineState = { phase: 'idle' };

export function reduceQuarantine(state: QuarantineState, event: QuarantineEvent): QuarantineState {
  switch (event.type) {
    case 'quarantine/started':
      return state.phase === 'idle' ? { phase: 'running', activity: event.activity } : state;
    case 'quarantine/progressed':
    case 'quarantine/answered':
      return state.phase === 'running' ? { ...state, activity: { ...state.activity, ...event.activity } } : state;
    case 'quarantine/ended':
      return state.phase === 'running' ? idleQuarantine : state;
    default:
      return state;
  }
}
