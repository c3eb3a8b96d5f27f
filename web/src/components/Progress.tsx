import { useProgress } from '../state/context';
import type { EstimateKind } from '../state/progress';

// The progress displays read their estimate themselves, so an estimate's tick
// re-renders them and nothing around them.

export function ProgressRing({ of, size = 132 }: { of: EstimateKind; size?: number }) {
  const value = useProgress(of);
  const rounded = Math.round(value);
  const radius = size / 2 - 8;
  const circumference = 2 * Math.PI * radius;
  return (
    <div className="progress-ring" style={{ width: size, height: size }} role="progressbar" aria-valuenow={rounded} aria-valuemin={0} aria-valuemax={100}>
      <svg width={size} height={size} aria-hidden="true">
        <circle className="ring-track" cx={size / 2} cy={size / 2} r={radius} />
        <circle
          className="ring-value"
          cx={size / 2}
          cy={size / 2}
          r={radius}
          strokeDasharray={circumference}
          strokeDashoffset={circumference * (1 - Math.min(100, Math.max(0, value)) / 100)}
        />
      </svg>
      <div className="ring-label">
        <span className="ring-unit">%</span>
        <span className="ring-number">{rounded}</span>
      </div>
    </div>
  );
}

export function ProgressBar({ of }: { of: EstimateKind }) {
  const value = useProgress(of);
  return (
    <div className="progress-bar" aria-hidden="true">
      <div style={{ width: `${Math.min(100, Math.max(0, value))}%` }} />
    </div>
  );
}

/** The rounded estimate as "%<n>". */
export function ProgressPercent({ of }: { of: EstimateKind }) {
  return <span>%{Math.round(useProgress(of))}</span>;
}
