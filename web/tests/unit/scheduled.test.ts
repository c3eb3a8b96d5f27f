import { describe, expect, it } from 'vitest';
import { scheduledRunsLine, scheduledRunsShort } from '../../src/logic/scheduled';
import { historyOperations, historyStatus } from '../../src/logic/summary';
import type { CleanHistoryEntry, ScheduledRunsSummary } from '../../src/types';

const none: ScheduledRunsSummary = {
  runs: 0,
  skipped: 0,
  deletedFiles: 0,
  freedBytes: 0,
  quarantinedBytes: 0,
  failed: 0,
  lastAt: '',
  lastSkipReason: '',
};

describe('scheduled runs since the last start', () => {
  const cases: [string, Partial<ScheduledRunsSummary>, string][] = [
    [
      'runs into quarantine',
      { runs: 2, deletedFiles: 12, quarantinedBytes: 2048 },
      'Son açılıştan beri zamanlanmış temizlik 2 kez çalıştı: 12 dosya işlendi, 2,0 KB karantinaya taşındı.',
    ],
    [
      'a run that freed space and failed on some files',
      { runs: 1, deletedFiles: 3, freedBytes: 1024, failed: 2 },
      'Son açılıştan beri zamanlanmış temizlik 1 kez çalıştı: 3 dosya işlendi, 1,0 KB alan açıldı, 2 dosya temizlenemedi.',
    ],
    [
      'only skipped',
      { skipped: 3, lastSkipReason: 'Zamanlanmış temizlik yapılmadı: Zenvora Tidora penceresi açıktı.' },
      'Son açılıştan beri zamanlanmış temizlik 3 kez yapılmadı (son nedeni: Zenvora Tidora penceresi açıktı).',
    ],
    [
      'ran and skipped, a reason in other words',
      { runs: 1, deletedFiles: 1, skipped: 1, lastSkipReason: 'Beklenmeyen durum' },
      'Son açılıştan beri zamanlanmış temizlik 1 kez çalıştı: 1 dosya işlendi. 1 kez yapılmadı (son nedeni: Beklenmeyen durum).',
    ],
  ];
  it.each(cases)('%s', (_name, summary, text) => {
    expect(scheduledRunsLine({ ...none, ...summary })).toBe(text);
  });
});

describe('the home line of the scheduled runs', () => {
  const cases: [Partial<ScheduledRunsSummary>, string][] = [
    [{ runs: 2, skipped: 1 }, 'Zamanlanmış temizlik son açılıştan beri 2 kez çalıştı, 1 kez yapılmadı'],
    [{ runs: 1 }, 'Zamanlanmış temizlik son açılıştan beri 1 kez çalıştı'],
    [{ skipped: 4 }, 'Zamanlanmış temizlik son açılıştan beri 4 kez yapılmadı'],
  ];
  it.each(cases)('%o', (summary, text) => {
    expect(scheduledRunsShort({ ...none, ...summary })).toBe(text);
  });
});

describe('scheduled rows in the history', () => {
  const row: CleanHistoryEntry = {
    id: 1,
    cleanedAt: '2025-03-14T12:00:05+03:00',
    freedBytes: 0,
    quarantinedBytes: 0,
    deletedFiles: 0,
    failed: 0,
    rollbackId: '',
    ok: false,
    partial: false,
    warnings: ['Zamanlanmış temizlik yapılmadı: Zenvora Tidora penceresi açıktı.'],
    rollbackState: 'none',
    rollbackResolvedAt: '',
  };
  const cases: [string, Partial<CleanHistoryEntry>, string, string][] = [
    ['a clean of the window', { ok: true, warnings: null }, 'Temizlik', 'Başarılı'],
    ['a scheduled clean', { ok: true, warnings: null, scheduled: true, deletedFiles: 2 }, 'Zamanlanmış temizlik', 'Başarılı'],
    ['a skipped start', { scheduled: true, skipped: true }, 'Zamanlanmış temizlik', 'Yapılmadı'],
  ];
  it.each(cases)('%s', (_name, fields, kind, status) => {
    const entry = { ...row, ...fields };
    expect(historyOperations(entry)[0].label).toBe(kind);
    expect(historyStatus(entry).label).toBe(status);
  });
});
