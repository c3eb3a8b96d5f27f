import type { Findings } from '../../logic/summary';
import type { AppDataInventoryReport, ScanReport } from '../../types';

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

/** The state is the scanning of this run. */
export function isRun(state: AnalysisState, generation: number): boolean {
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
