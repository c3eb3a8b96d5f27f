import type { CleanOptions } from '../logic/stages';
import type { Note } from '../messages';
import type { CleanerApi } from '../types';
import type { PageStore, ToastTone } from './page';
import type { Progress } from './progress';
import type { ServerData } from './server';

/** What a feature's workflow works with: the service, the page state, the cached lists and the estimates. */
export interface Workflow {
  readonly api: CleanerApi;
  readonly store: PageStore;
  readonly server: ServerData;
  readonly progress: Progress;
  readonly options: CleanOptions;
  /** Shows a notification. */
  notify(tone: ToastTone, note: Note): void;
  /** Fetches the lists again and fits the selection to the rule list; reports a failure itself. */
  load(): Promise<void>;
  /** Drops what the analysis found (and the plans made from it). */
  clearAnalysis(): void;
  /** Whether an analysis, a clean or a quarantine operation runs. */
  busy(): boolean;
}
