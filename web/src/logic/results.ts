import { list, type CleanResult } from '../types';

// What a clean's result says about itself, for the reducers, the workflows and the screens alike.

/** The quarantine jobs a clean made: one per part that moved files (the rules, the AppData items). */
export function jobsOf(result: CleanResult): string[] {
  return [...new Set([result.rollbackId, ...list(result.actions).map((action) => action.rollbackId)].filter((id) => id !== ''))];
}

/** A clean that deleted or moved something. */
export function changedSomething(result: CleanResult): boolean {
  return result.deletedFiles > 0 || result.freedBytes > 0 || result.quarantinedBytes > 0;
}
