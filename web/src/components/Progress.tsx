import { formatCount, formatSize } from '../format';
import { useOperationProgress } from '../state/context';
import { filesPerSecond, operationsOf, phaseTexts, shareDone } from '../state/progress';
import type { OperationKind, RunningOperation } from '../types';

// The progress displays read the service's last answer themselves, so a new
// answer re-renders them and nothing around them. Each shows what the service
// counted; a share is shown only where the service knows the totals.

/** The operation of the given kinds that runs now (the earliest), or null. */
export function useRunning(kinds: readonly OperationKind[]): RunningOperation | null {
  return operationsOf(useOperationProgress(), kinds)[0] ?? null;
}

export function ProgressRing({ kinds, label, size = 132 }: { kinds: readonly OperationKind[]; label: string; size?: number }) {
  const running = useRunning(kinds);
  const share = running ? shareDone(running) : null;
  const radius = size / 2 - 8;
  const circumference = 2 * Math.PI * radius;
  const known = share !== null;
  return (
    <div
      className={`progress-ring${known ? '' : ' indeterminate'}`}
      style={{ width: size, height: size }}
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      {...(known ? { 'aria-valuenow': Math.round(share * 100) } : { 'aria-valuetext': running ? `${formatCount(running.filesDone)} dosya` : 'Başlıyor' })}
    >
      <svg width={size} height={size} aria-hidden="true">
        <circle className="ring-track" cx={size / 2} cy={size / 2} r={radius} />
        <circle
          className="ring-value"
          cx={size / 2}
          cy={size / 2}
          r={radius}
          strokeDasharray={known ? circumference : `${circumference / 5} ${circumference}`}
          strokeDashoffset={known ? circumference * (1 - share) : 0}
        />
      </svg>
      <div className="ring-label">
        {known ? (
          <>
            <span className="ring-unit">%</span>
            <span className="ring-number">{Math.floor(share * 100)}</span>
          </>
        ) : (
          <span className="ring-count">{running ? formatCount(running.filesDone) : '…'}</span>
        )}
      </div>
    </div>
  );
}

export function ProgressBar({ kinds }: { kinds: readonly OperationKind[] }) {
  const running = useRunning(kinds);
  const share = running ? shareDone(running) : null;
  return (
    <div className={`progress-bar${share === null ? ' indeterminate' : ''}`} aria-hidden="true">
      <div style={share === null ? undefined : { width: `${share * 100}%` }} />
    </div>
  );
}

/** The counts: done of the total where known, the place in hand and the rate. */
export function ProgressFacts({ kinds, label }: { kinds: readonly OperationKind[]; label?: string }) {
  const running = useRunning(kinds);
  if (!running) return <p className="progress-facts muted">İşlem başlıyor…</p>;
  const rate = filesPerSecond(running);
  const files = running.totalsKnown
    ? `${formatCount(running.filesDone)} / ${formatCount(running.filesTotal)} dosya`
    : `${formatCount(running.filesDone)} dosya`;
  const bytes = running.totalsKnown
    ? `${formatSize(running.bytesDone)} / ${formatSize(running.bytesTotal)}`
    : formatSize(running.bytesDone);
  return (
    <div className="progress-facts" data-testid="progress-facts">
      <p>
        <strong>{label ? `${label}: ` : ''}{phaseTexts[running.phase] ?? 'Çalışıyor'}</strong>
        {running.target && ` · ${running.target}`}
      </p>
      <p>
        {files} · {bytes}
        {running.filesSkipped > 0 && ` · ${formatCount(running.filesSkipped)} atlandı`}
        {running.targetsTotal > 1 && ` · hedef ${formatCount(Math.min(running.targetsDone + 1, running.targetsTotal))}/${formatCount(running.targetsTotal)}`}
        {rate !== null && ` · ${formatCount(Math.round(rate))} dosya/sn`}
      </p>
      {running.path && (
        <p className="progress-path" title={running.path}>
          {running.path}
        </p>
      )}
    </div>
  );
}
