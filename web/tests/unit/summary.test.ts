import { describe, expect, it } from 'vitest';
import { formatDate } from '../../src/format';
import { recommendedBytes, searchHistory, storageBreakdown } from '../../src/logic/summary';
import type { AppDataInventoryItem, AppDataInventoryReport, CleanHistoryEntry, ScanItem, ScanReport } from '../../src/types';
import { makeRule } from './fixtures';

const GiB = 1024 ** 3;

function scanOf(items: Array<Pick<ScanItem, 'ruleKey' | 'category' | 'sizeBytes'>>): ScanReport {
  const full = items.map((item) => ({ name: item.ruleKey, path: '', fileCount: 1, risk: 0, riskLabel: 'Düşük', isCritical: false, ...item }));
  return { items: full, totalBytes: full.reduce((s, i) => s + i.sizeBytes, 0), totalFiles: full.length, startedAt: '', finishedAt: '', warnings: [] };
}

function inventoryOf(items: Array<Pick<AppDataInventoryItem, 'classification' | 'sizeBytes' | 'selectable'>>): AppDataInventoryReport {
  const full = items.map((item, index) => ({
    id: `appdata-item-${index}`,
    name: `item ${index}`,
    path: '',
    scope: 'Local',
    fileCount: 1,
    lastModified: '',
    ageDays: 0,
    confidence: 90,
    matchedSoftware: [],
    reasons: [],
    warnings: [],
    scanComplete: true,
    deletionAllowed: item.selectable,
    recommendedAction: '',
    ...item,
  }));
  return {
    id: 'appdata-inventory-1',
    items: full,
    installedEvidenceCount: 0,
    desktopEvidenceCount: 0,
    packagedEvidenceCount: 0,
    totalBytes: 0,
    reviewBytes: 0,
    safeCacheBytes: 0,
    actionableBytes: 0,
    safeCacheCount: 0,
    leftoverCount: 0,
    startedAt: '',
    finishedAt: '',
    warnings: [],
  };
}

describe('storageBreakdown', () => {
  it('gives a tiny part the 1 % minimum and rounds the others', () => {
    const breakdown = storageBreakdown(
      scanOf([
        { ruleKey: 'a', category: 'Sistem', sizeBytes: 700 },
        { ruleKey: 'b', category: 'Tarayıcı', sizeBytes: 1 },
        { ruleKey: 'c', category: 'Uygulama', sizeBytes: 150 },
        { ruleKey: 'd', category: 'Geliştirici', sizeBytes: 49 },
      ]),
      inventoryOf([
        { classification: 'review', sizeBytes: 100, selectable: true },
        { classification: 'installed', sizeBytes: 5000, selectable: false },
      ]),
    );
    expect(breakdown.total).toBe(1000);
    expect(breakdown.parts.map((part) => [part.key, part.bytes, part.percent])).toEqual([
      ['system', 700, 70],
      ['browser', 1, 1],
      ['applications', 199, 20],
      ['appdata', 100, 10],
    ]);
  });

  it('leaves out empty parts and shows nothing for a zero sum', () => {
    expect(storageBreakdown(scanOf([{ ruleKey: 'a', category: 'Tarayıcı', sizeBytes: 5 }]), null).parts.map((p) => p.key)).toEqual([
      'browser',
    ]);
    expect(storageBreakdown(scanOf([{ ruleKey: 'a', category: 'Sistem', sizeBytes: 0 }]), null)).toEqual({ total: 0, parts: [] });
    expect(storageBreakdown(null, null)).toEqual({ total: 0, parts: [] });
  });

  it('ignores categories outside the four parts', () => {
    const breakdown = storageBreakdown(scanOf([{ ruleKey: 'a', category: 'Bakım', sizeBytes: 5 }, { ruleKey: 'b', category: 'Sistem', sizeBytes: 5 }]), null);
    expect(breakdown.total).toBe(5);
  });
});

describe('recommendedBytes', () => {
  it('counts user-level scan items and the recommended selectable AppData items', () => {
    const rules = [makeRule('user_temp'), makeRule('windows_temp', { requiresAdmin: true })];
    const scan = scanOf([
      { ruleKey: 'user_temp', category: 'Sistem', sizeBytes: 1 * GiB },
      { ruleKey: 'windows_temp', category: 'Sistem', sizeBytes: 5 * GiB },
    ]);
    const inventory = inventoryOf([
      { classification: 'safe_cache', sizeBytes: 100, selectable: true },
      { classification: 'removed_app_data', sizeBytes: 20, selectable: true },
      { classification: 'review', sizeBytes: 3000, selectable: true },
      { classification: 'safe_cache', sizeBytes: 4000, selectable: false },
    ]);
    expect(recommendedBytes(rules, scan, inventory)).toBe(1 * GiB + 120);
    expect(recommendedBytes(rules, null, null)).toBe(0);
  });
});

describe('searchHistory', () => {
  const rows: CleanHistoryEntry[] = [
    { id: 1, cleanedAt: '2025-03-14T09:26:53+03:00', freedBytes: 1.5 * GiB, quarantinedBytes: 0, deletedFiles: 1, failed: 0, rollbackId: '' },
    { id: 2, cleanedAt: '2025-04-02T18:05:00+03:00', freedBytes: 2048, quarantinedBytes: 300 * 1024 * 1024, deletedFiles: 1, failed: 2, rollbackId: '' },
  ];
  const ids = (query: string) => searchHistory(rows, query).map((row) => row.id);

  it.each([
    ['', [1, 2]],
    ['   ', [1, 2]],
    ['1.5 GB', [1]],
    ['gb', [1]],
    ['300 MB', [2]],
    ['2.0 kb', [2]],
    ['hata', [2]],
    ['BAŞARILI', [1]],
    ['başarı', [1]],
    ['tb', []],
  ])('%p finds %p', (query, expected) => {
    expect(ids(query)).toEqual(expected);
  });

  it('matches the displayed date', () => {
    const shownDate = formatDate(rows[1].cleanedAt);
    expect(ids(shownDate.slice(0, 5))).toEqual([2]);
  });
});
