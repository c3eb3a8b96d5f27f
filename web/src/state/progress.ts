// Neither the analysis nor the clean reports progress, so the page animates an
// estimate that creeps towards a ceiling and is set exactly when a phase ends.
// The estimates live apart from the page state: a tick re-renders only the
// components that show the number.

type Listener = () => void;

export interface EstimateCurve {
  /** Milliseconds between two steps. */
  stepMs: number;
  /** Each step adds max(1, round((ceiling − value) / divisor)). */
  divisor: number;
}

export const scanCurve: EstimateCurve = { stepMs: 220, divisor: 12 };
export const cleanCurve: EstimateCurve = { stepMs: 180, divisor: 10 };

/** One estimated percentage (0 to 100). */
export class Estimate {
  private value = 0;
  private timer: ReturnType<typeof setInterval> | undefined;
  private readonly listeners = new Set<Listener>();

  constructor(private readonly curve: EstimateCurve) {}

  get = (): number => this.value;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Starts creeping from `start` towards `ceiling`, replacing any running estimate. */
  start(start: number, ceiling: number): void {
    this.halt();
    this.set(start);
    this.timer = setInterval(() => {
      const p = this.value;
      this.set(Math.min(ceiling, p + Math.max(1, Math.round((ceiling - p) / this.curve.divisor))));
    }, this.curve.stepMs);
  }

  /** Stops the estimate; with `end`, the phase's exact end value is shown. */
  stop(end?: number): void {
    this.halt();
    if (end !== undefined) this.set(end);
  }

  private halt(): void {
    if (this.timer !== undefined) clearInterval(this.timer);
    this.timer = undefined;
  }

  private set(value: number): void {
    if (value === this.value) return;
    this.value = value;
    for (const listener of this.listeners) listener();
  }
}

export type EstimateKind = 'scan' | 'clean';

/** The analysis estimate and the one shared by the clean, restore, purge and AppData cleanup. */
export class Progress {
  readonly scan = new Estimate(scanCurve);
  readonly clean = new Estimate(cleanCurve);

  startScan(): void {
    this.scan.start(6, 92);
  }

  startClean(start = 6, ceiling = 92): void {
    this.clean.start(start, ceiling);
  }
}
