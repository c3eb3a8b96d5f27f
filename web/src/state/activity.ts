/**
 * The progress card shown while a clean, a restore, a purge or the AppData
 * cleanup runs. Nothing runs when there is none (the features hold one only in
 * their running states).
 */
export interface Activity {
  phase: 'preparing' | 'processing' | 'finalizing';
  title: string;
  detail: string;
  /** 1 to 3: safety check, processing, verification. */
  step: number;
  totalSteps: 3;
  batchLabel: string;
  targetNames: string[];
}
