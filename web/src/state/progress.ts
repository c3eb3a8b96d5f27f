import { list, type CleanerApi, type OperationKind, type OperationProgress, type RunningOperation } from '../types';

// What the service reports of the work in hand. While one of the page's long
// operations runs the page asks GetOperationProgress four times a second and
// keeps the last answer here, apart from the page state, so that a new answer
// re-renders only the components that show it. Nothing is estimated: a figure
// the service does not know is not shown.

type Listener = () => void;

export const pollMs = 250;

/** The answer's shape when nothing runs. */
export const idleOperation: RunningOperation = {
  operation: '',
  phase: '',
  target: '',
  path: '',
  filesDone: 0,
  bytesDone: 0,
  filesSkipped: 0,
  filesTotal: 0,
  bytesTotal: 0,
  totalsKnown: false,
  targetsDone: 0,
  targetsTotal: 0,
  startedAt: '',
  elapsedMs: 0,
  cancellable: false,
  cancelRequested: false,
};

export class Progress {
  private snapshot: OperationProgress | null = null;
  private watchers = 0;
  private timer: ReturnType<typeof setInterval> | undefined;
  private asking = false;
  private readonly listeners = new Set<Listener>();

  constructor(private readonly api: Pick<CleanerApi, 'GetOperationProgress'>) {}

  get = (): OperationProgress | null => this.snapshot;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Follows the service's progress while `work` runs (runs may overlap); the last answer goes when the last one ends. */
  async during<T>(work: () => Promise<T>): Promise<T> {
    if (this.watchers++ === 0) {
      this.timer = setInterval(() => void this.ask(), pollMs);
      void this.ask();
    }
    try {
      return await work();
    } finally {
      if (--this.watchers === 0) {
        clearInterval(this.timer);
        this.timer = undefined;
        this.set(null);
      }
    }
  }

  private async ask(): Promise<void> {
    // One question at a time: a slow answer is not overtaken by a newer one.
    if (this.asking) return;
    this.asking = true;
    try {
      const answer = await this.api.GetOperationProgress();
      if (this.watchers > 0) this.set(answer);
    } catch {
      // A missed answer keeps the last one; the operation itself reports its failure.
    } finally {
      this.asking = false;
    }
  }

  private set(snapshot: OperationProgress | null): void {
    if (snapshot === this.snapshot) return;
    this.snapshot = snapshot;
    for (const listener of this.listeners) listener();
  }
}

/** The running operations of the given kinds, the earliest first. */
export function operationsOf(snapshot: OperationProgress | null, kinds: readonly OperationKind[]): RunningOperation[] {
  return list(snapshot?.operations).filter((operation) => kinds.includes(operation.operation));
}

/** The share done, 0 to 1, when the service knows the totals; by bytes, else by files. */
export function shareDone(operation: RunningOperation): number | null {
  if (!operation.totalsKnown) return null;
  if (operation.bytesTotal > 0) return Math.min(1, operation.bytesDone / operation.bytesTotal);
  if (operation.filesTotal > 0) return Math.min(1, operation.filesDone / operation.filesTotal);
  return null;
}

/** Files handled per second so far, once there is enough time to say. */
export function filesPerSecond(operation: RunningOperation): number | null {
  if (operation.elapsedMs < 1000 || operation.filesDone === 0) return null;
  return operation.filesDone / (operation.elapsedMs / 1000);
}

/** What the operation is doing now, in the user's words. */
export const phaseTexts: Record<string, string> = {
  verifying: 'Hedefler işlemden önce yeniden ölçülüyor',
  walking: 'Klasörler okunuyor',
  evidence: 'Kurulu yazılım kayıtları okunuyor',
  deleting: 'Dosyalar kalıcı siliniyor',
  moving: 'Dosyalar karantinaya taşınıyor',
  restoring: 'Dosyalar eski yerlerine taşınıyor',
  recording: 'Kayıt yazılıyor',
  sealing: 'Karantina kaydı tamamlanıyor',
  command: 'Windows aracı çalışıyor; dosyalar bittiğinde sayılır',
  elevated: 'Yönetici işlemi çalışıyor; sonuç bittiğinde gelir',
};
