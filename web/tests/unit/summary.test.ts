import { describe, expect, it } from 'vitest';
import { actionDone } from '../../src/dialogs/ResultDialog';
import { formatDate } from '../../src/format';
import {
  cleanTotals,
  offeredAppData,
  preselectedAppData,
  historyOperations,
  historyStatus,
  rollbackLabel,
  scanItemFate,
  searchHistory,
  storageBreakdown,
  totalsByFate,
  type Findings,
} from '../../src/logic/summary';
import { list, type AppDataInventoryItem, type AppDataInventoryReport, type CleanHistoryEntry, type ScanItem, type ScanReport } from '../../src/types';
import { makeHistoryRow, makeRule } from './fixtures';

const GiB = 1024 ** 3;

function scanOf(items: Array<Pick<ScanItem, 'ruleKey' | 'category' | 'sizeBytes'> & Partial<ScanItem>>): ScanReport {
  const full = items.map((item) => ({ name: item.ruleKey, path: '', fileCount: 1, risk: 0, riskLabel: 'Düşük', isCritical: false, ...item }));
  return { items: full, totalBytes: full.reduce((s, i) => s + i.sizeBytes, 0), totalFiles: full.length, startedAt: '', finishedAt: '', warnings: [] };
}

type ItemFields = Pick<AppDataInventoryItem, 'classification' | 'sizeBytes' | 'selectable'> & Partial<AppDataInventoryItem>;

function inventoryOf(items: ItemFields[]): AppDataInventoryReport {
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

const found = (scan: ScanReport | null, inventory: AppDataInventoryReport | null = null): Findings => ({ scan, inventory });
const all = (inventory: AppDataInventoryReport) => new Set(list(inventory.items).map((item) => item.id));

describe('storageBreakdown', () => {
  it('gives a tiny part the 1 % minimum and rounds the others', () => {
    const inventory = inventoryOf([
      { classification: 'review', sizeBytes: 100, selectable: true },
      { classification: 'installed', sizeBytes: 5000, selectable: false },
    ]);
    const breakdown = storageBreakdown(
      found(
        scanOf([
          { ruleKey: 'a', category: 'Sistem', sizeBytes: 700 },
          { ruleKey: 'b', category: 'Tarayıcı', sizeBytes: 1 },
          { ruleKey: 'c', category: 'Uygulama', sizeBytes: 150 },
          { ruleKey: 'd', category: 'Geliştirici', sizeBytes: 49 },
        ]),
        inventory,
      ),
      all(inventory),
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
    const none = new Set<string>();
    expect(storageBreakdown(found(scanOf([{ ruleKey: 'a', category: 'Tarayıcı', sizeBytes: 5 }])), none).parts.map((p) => p.key)).toEqual([
      'browser',
    ]);
    expect(storageBreakdown(found(scanOf([{ ruleKey: 'a', category: 'Sistem', sizeBytes: 0 }])), none)).toEqual({ total: 0, parts: [] });
    expect(storageBreakdown(found(null), none)).toEqual({ total: 0, parts: [] });
  });
});

describe('one total', () => {
  // A scan of four rules (one the administrator's), and an inventory that
  // offers a scanned folder again, a folder inside one, a removed program's
  // folder that holds a scanned cache, and items no rule measured.
  const rules = [
    makeRule('user_temp'),
    makeRule('chrome_cache', { category: 'Tarayıcı' }),
    makeRule('recycle_bin', { reversible: false }),
    makeRule('windows_temp', { requiresAdmin: true, reversible: false }),
  ];
  const scan = scanOf([
    { ruleKey: 'user_temp', category: 'Sistem', sizeBytes: 1000, path: 'C:\\Users\\u\\AppData\\Local\\Temp' },
    { ruleKey: 'chrome_cache', category: 'Tarayıcı', sizeBytes: 500, path: 'C:\\Users\\u\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\Cache' },
    { ruleKey: 'recycle_bin', category: 'Sistem', sizeBytes: 70, path: 'Tüm sürücüler' },
    { ruleKey: 'windows_temp', category: 'Bakım', sizeBytes: 30, path: 'C:\\Windows\\Temp' },
    { ruleKey: 'editor_cache', category: 'Uygulama', sizeBytes: 60, path: 'C:\\Users\\u\\AppData\\Roaming\\Editor\\Cache' },
  ]);
  const local = 'C:\\Users\\u\\AppData\\Local';
  const inventory = inventoryOf([
    { id: 'chrome', classification: 'safe_cache', sizeBytes: 500, selectable: true, path: `${local}\\google\\chrome\\User Data\\Default\\Cache\\`, recommendedAction: 'delete_cache' },
    { id: 'in-temp', classification: 'review', sizeBytes: 50, selectable: true, path: `${local}\\Temp\\Setup`, recommendedAction: 'quarantine_leftover' },
    { id: 'editor', classification: 'removed_app_data', sizeBytes: 260, selectable: true, path: 'C:\\Users\\u\\AppData\\Roaming\\Editor', recommendedAction: 'quarantine_leftover' },
    { id: 'discord', classification: 'safe_cache', sizeBytes: 40, selectable: true, path: 'C:\\Users\\u\\AppData\\Roaming\\discord\\Cache', recommendedAction: 'delete_cache' },
    { id: 'unsure', classification: 'review', sizeBytes: 9000, selectable: true, path: `${local}\\Unsure`, recommendedAction: 'quarantine_leftover' },
    { id: 'temporary', classification: 'review', sizeBytes: 7, selectable: true, path: `${local}\\Temporary`, recommendedAction: 'quarantine_leftover' },
    { id: 'locked', classification: 'safe_cache', sizeBytes: 4000, selectable: false, path: `${local}\\Locked` },
  ]);
  const findings = found(scan, inventory);

  it('leaves a scanned folder and what lies inside it to its rule', () => {
    // A name that only begins like a scanned folder ("Temporary" beside "Temp") is not inside it.
    expect(offeredAppData(findings).map((item) => item.id)).toEqual(['editor', 'discord', 'unsure', 'temporary']);
    expect([...preselectedAppData(findings)]).toEqual(['editor', 'discord']);
    // Without the rule scan the folder is the AppData item's to clean.
    expect(offeredAppData(found(null, inventory)).map((item) => item.id)).toContain('chrome');
  });

  it('counts every byte once: the scan items, and of a chosen folder what no rule counts', () => {
    const selected = preselectedAppData(findings);
    const totals = cleanTotals(findings, selected);
    // The editor's 260 bytes hold its scanned 60-byte cache.
    expect(totals).toEqual({ bytes: 1000 + 500 + 70 + 30 + 60 + 200 + 40, files: 7, targets: 7 });
    expect(storageBreakdown(findings, selected).total).toBe(totals.bytes);
    const fates = totalsByFate(rules, findings, selected);
    // editor_cache has no rule in the list: unknown rules are never promised a quarantine.
    expect(fates).toEqual({ quarantine: 1000 + 500 + 200, permanent: 70 + 30 + 60 + 40, windows: 0 });
    expect(fates.quarantine + fates.permanent).toBe(totals.bytes);
  });

  it('lists what Windows removes with its size but never counts it as cleaned', () => {
    const withGuidance = [...rules, makeRule('previous_windows_installations', { handler: 'guidance', requiresAdmin: true, reversible: false })];
    const windowsOld = { ruleKey: 'previous_windows_installations', category: 'Sistem', sizeBytes: 20 * GiB, path: 'C:\\Windows.old' };
    const measured = found(scanOf([...list(scan.items), windowsOld]), inventory);
    const selected = preselectedAppData(measured);
    const totals = cleanTotals(measured, selected, withGuidance);
    expect(totals).toEqual(cleanTotals(findings, selected, rules));
    expect(storageBreakdown(measured, selected, withGuidance).total).toBe(totals.bytes);
    const fates = totalsByFate(withGuidance, measured, selected);
    expect(fates.windows).toBe(20 * GiB);
    expect(fates.quarantine + fates.permanent).toBe(totals.bytes);
    expect(scanItemFate(withGuidance.at(-1))).toBe('windows');
  });

  it('follows the AppData choice', () => {
    const scanBytes = 1000 + 500 + 70 + 30 + 60;
    expect(cleanTotals(findings, new Set(['unsure'])).bytes).toBe(scanBytes + 9000);
    // An id that is not offered (a scanned folder, an unselectable item) adds nothing.
    expect(cleanTotals(findings, new Set(['chrome', 'in-temp', 'locked'])).bytes).toBe(scanBytes);
  });
});

describe('searchHistory', () => {
  const rows: CleanHistoryEntry[] = [
    makeHistoryRow(1, { freedBytes: 1.5 * GiB }),
    makeHistoryRow(2, {
      cleanedAt: '2025-04-02T18:05:00+03:00',
      freedBytes: 2048,
      quarantinedBytes: 300 * 1024 * 1024,
      failed: 2,
      ok: false,
      partial: true,
      rollbackState: 'restored',
    }),
  ];
  const ids = (query: string) => searchHistory(rows, query).map((row) => row.id);

  it.each([
    ['', [1, 2]],
    ['   ', [1, 2]],
    ['1,5 GB', [1]],
    ['gb', [1]],
    ['300 MB', [2]],
    ['2,0 kb', [2]],
    ['hata', [2]],
    ['BAŞARILI', [1]],
    ['başarı', [1]],
    ['kısmen', [2]],
    ['geri alındı', [2]],
    ['tb', []],
  ])('%p finds %p', (query, expected) => {
    expect(ids(query)).toEqual(expected);
  });

  it('matches the displayed date', () => {
    const shownDate = formatDate(rows[1].cleanedAt);
    expect(ids(shownDate.slice(0, 5))).toEqual([2]);
  });
});

describe('history rows', () => {
  it.each([
    ['a clean that went well', {}, 'success', 'Başarılı'],
    ['one with failures that still changed something', { ok: false, partial: true, failed: 2, deletedFiles: 5 }, 'partial', 'Kısmen · 2 hata'],
    ['one that changed nothing', { ok: false, partial: true, failed: 1, deletedFiles: 0 }, 'failed', 'Başarısız'],
    // Rows of older versions carry only the counters.
    ['an older row with failures', { ok: false, failed: 3, deletedFiles: 9 }, 'partial', 'Kısmen · 3 hata'],
  ] as const)('%s', (_, fields, kind, label) => {
    expect(historyStatus(makeHistoryRow(1, fields))).toEqual({ kind, label });
  });

  it.each([
    ['none', '—'],
    ['held', 'Karantinada'],
    ['partly_restored', 'Kısmen geri alındı'],
    ['restored', 'Geri alındı'],
    ['purged', 'Boşaltıldı'],
  ] as const)('the quarantine state %s reads %p', (state, label) => {
    expect(rollbackLabel(makeHistoryRow(1, { rollbackState: state }))).toBe(label);
  });
});

describe('the operations a history row stands for', () => {
  const resolvedAt = '2025-04-03T09:00:00+03:00';
  it.each([
    ['a clean with nothing in quarantine', 'none', [['clean', 'Temizlik']]],
    ['a clean whose files wait in quarantine', 'held', [['clean', 'Temizlik']]],
    ['a clean undone later', 'restored', [['clean', 'Temizlik'], ['restore', 'Geri alma']]],
    ['a clean partly undone later', 'partly_restored', [['clean', 'Temizlik'], ['partial_restore', 'Kısmi geri alma']]],
    ['a clean whose quarantine was emptied later', 'purged', [['clean', 'Temizlik'], ['purge', 'Karantina boşaltma']]],
  ] as const)('%s', (_, state, expected) => {
    const row = makeHistoryRow(1, { rollbackState: state, rollbackResolvedAt: state === 'none' || state === 'held' ? '' : resolvedAt });
    const operations = historyOperations(row);
    expect(operations.map((operation) => [operation.kind, operation.label])).toEqual(expected);
    // The clean ran when the row was written; what followed, when the row was marked.
    expect(operations.map((operation) => operation.at)).toEqual(expected.map((_, index) => (index === 0 ? row.cleanedAt : resolvedAt)));
  });

  it('a search finds rows by the operations they stand for', () => {
    const rows = [makeHistoryRow(1), makeHistoryRow(2, { rollbackState: 'purged' }), makeHistoryRow(3, { rollbackState: 'restored' })];
    expect(searchHistory(rows, 'boşaltma').map((row) => row.id)).toEqual([2]);
    expect(searchHistory(rows, 'temizlik').map((row) => row.id)).toEqual([1, 2, 3]);
  });
});

describe('what a clean did with a target', () => {
  it.each([
    ['moved into quarantine', { reversible: true, quarantinedBytes: 10, deletedFiles: 2 }, 'quarantined'],
    ['moved, all files empty', { reversible: true, quarantinedBytes: 0, deletedFiles: 2 }, 'quarantined'],
    ['deleted for good', { reversible: false, freedBytes: 10, deletedFiles: 2 }, 'deleted'],
    ['a program that freed space', { reversible: false, freedBytes: 10, deletedFiles: 0 }, 'deleted'],
    ['nothing done', { reversible: true, failed: 1 }, 'untouched'],
  ] as const)('%s', (_, fields, done) => {
    const action = { name: 'x', ok: true, message: '', deletedFiles: 0, freedBytes: 0, quarantinedBytes: 0, failed: 0, status: '', requiresAdmin: false, reversible: false, rollbackId: '', skipped: false };
    expect(actionDone({ ...action, ...fields })).toBe(done);
  });
});
