import { formatCount, formatSize } from '../format';
import type { ScheduledRunsSummary } from '../types';

const skipPrefix = 'Zamanlanmış temizlik yapılmadı: ';

/** What the scheduled clean did since the window last started, as its rows recorded it. */
export function scheduledRunsLine(summary: ScheduledRunsSummary): string {
  const parts: string[] = [];
  if (summary.runs > 0) {
    const did = [`${formatCount(summary.deletedFiles)} dosya işlendi`];
    if (summary.freedBytes > 0) did.push(`${formatSize(summary.freedBytes)} alan açıldı`);
    if (summary.quarantinedBytes > 0) did.push(`${formatSize(summary.quarantinedBytes)} karantinaya taşındı`);
    if (summary.failed > 0) did.push(`${formatCount(summary.failed)} dosya temizlenemedi`);
    parts.push(`Son açılıştan beri zamanlanmış temizlik ${formatCount(summary.runs)} kez çalıştı: ${did.join(', ')}.`);
  }
  if (summary.skipped > 0) {
    const reason = summary.lastSkipReason.startsWith(skipPrefix)
      ? summary.lastSkipReason.slice(skipPrefix.length)
      : summary.lastSkipReason;
    const lead = summary.runs > 0 ? '' : 'Son açılıştan beri zamanlanmış temizlik ';
    parts.push(`${lead}${formatCount(summary.skipped)} kez yapılmadı${reason ? ` (son nedeni: ${reason.replace(/\.$/, '')})` : ''}.`);
  }
  return parts.join(' ');
}

/** The same in a few words, for the home screen's line. */
export function scheduledRunsShort(summary: ScheduledRunsSummary): string {
  const parts: string[] = [];
  if (summary.runs > 0) parts.push(`${formatCount(summary.runs)} kez çalıştı`);
  if (summary.skipped > 0) parts.push(`${formatCount(summary.skipped)} kez yapılmadı`);
  return `Zamanlanmış temizlik son açılıştan beri ${parts.join(', ')}`;
}
