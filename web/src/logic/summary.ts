import { formatDate, formatSize } from '../format';
import {
  list,
  type AppDataInventoryItem,
  type AppDataInventoryReport,
  type CleanHistoryEntry,
  type CleanRule,
  type ScanReport,
} from '../types';

export function isRecommendedAppData(classification: string): boolean {
  return classification === 'safe_cache' || classification === 'removed_app_data';
}

/** What a completed analysis found. */
export interface Findings {
  scan: ScanReport | null;
  inventory: AppDataInventoryReport | null;
}

/** A Windows path compared as Windows does: without regard to case or a closing separator. */
function comparable(path: string): string {
  return path.replace(/[\\/]+$/, '').toLowerCase();
}

function isSameOrInside(path: string, folder: string): boolean {
  const p = comparable(path);
  const f = comparable(folder);
  return f !== '' && (p === f || p.startsWith(`${f}\\`));
}

/**
 * The AppData items the page offers: the selectable ones, except a folder that
 * an item of the rule scan already measured (the same folder, or one inside
 * it). Such a folder is counted and cleaned by its rule, so that nothing is
 * counted or cleaned twice.
 */
export function offeredAppData(findings: Findings): AppDataInventoryItem[] {
  const scanned = list(findings.scan?.items).map((item) => item.path);
  return list(findings.inventory?.items).filter(
    (item) => item.selectable && !scanned.some((folder) => isSameOrInside(item.path, folder)),
  );
}

/**
 * An offered item's bytes that the rules do not already count: a folder that
 * holds a scanned rule folder (a removed program's data with its cache inside)
 * leaves that part to the rule, which runs first.
 */
export function uncountedBytes(item: AppDataInventoryItem, scan: ScanReport | null): number {
  const inside = list(scan?.items)
    .filter((scanned) => !isSameOrInside(item.path, scanned.path) && isSameOrInside(scanned.path, item.path))
    .reduce((sum, scanned) => sum + scanned.sizeBytes, 0);
  return Math.max(0, item.sizeBytes - inside);
}

/** Items the analysis preselects: offered safe caches and removed applications' data. */
export function preselectedAppData(findings: Findings): Set<string> {
  return new Set(
    offeredAppData(findings)
      .filter((item) => isRecommendedAppData(item.classification))
      .map((item) => item.id),
  );
}

/** The chosen AppData items among those offered. */
export function chosenAppData(findings: Findings, selected: ReadonlySet<string>): AppDataInventoryItem[] {
  return offeredAppData(findings).filter((item) => selected.has(item.id));
}

/**
 * A scan item the program only measures: Windows removes it its own way (a
 * rule with the "guidance" handler, such as previous Windows installations).
 * It is listed with its size, never counted in what a clean takes on.
 */
export function isWindowsRemoved(rule: CleanRule | undefined): boolean {
  return rule?.handler === 'guidance';
}

/** The scan items a clean takes on: all of them but those Windows removes. */
function cleanableItems(findings: Findings, rules: readonly CleanRule[]) {
  const byKey = new Map(rules.map((rule) => [rule.key, rule]));
  return list(findings.scan?.items).filter((item) => !isWindowsRemoved(byKey.get(item.ruleKey)));
}

export interface CleanTotals {
  bytes: number;
  files: number;
  /** Rows of what "Şimdi Temizle" takes on: the scan's items and the chosen AppData items. */
  targets: number;
}

/**
 * What the clean of the current choice takes on, as the analysis measured it:
 * every item of the rule scan (the administrator's included, which run in their
 * own stage) plus the chosen AppData items. The home circle, the button, the
 * breakdown and the details all show this one total.
 */
export function cleanTotals(
  findings: Findings,
  selected: ReadonlySet<string>,
  rules: readonly CleanRule[] = [],
): CleanTotals {
  const scanItems = cleanableItems(findings, rules);
  const appData = chosenAppData(findings, selected);
  return {
    bytes:
      scanItems.reduce((sum, item) => sum + item.sizeBytes, 0) +
      appData.reduce((sum, item) => sum + uncountedBytes(item, findings.scan), 0),
    files: scanItems.reduce((sum, item) => sum + item.fileCount, 0) + appData.reduce((sum, item) => sum + item.fileCount, 0),
    targets: scanItems.length + appData.length,
  };
}

export type Fate = 'quarantine' | 'permanent' | 'windows';

/**
 * What the clean will do with a scan item: a reversible rule outside the
 * administrator's stage moves its files into quarantine, every other rule
 * deletes them for good (the plan says the same per action).
 */
export function scanItemFate(rule: CleanRule | undefined): Fate {
  if (isWindowsRemoved(rule)) return 'windows';
  return rule && rule.reversible && !rule.requiresAdmin ? 'quarantine' : 'permanent';
}

/** What the AppData cleanup does with an item: leftovers go into quarantine, verified caches are deleted. */
export function appDataFate(item: AppDataInventoryItem): Fate {
  return item.recommendedAction === 'quarantine_leftover' ? 'quarantine' : 'permanent';
}

/** `cleanTotals`' bytes split by fate: freed now, or held in quarantine until it is emptied. */
export function totalsByFate(
  rules: readonly CleanRule[],
  findings: Findings,
  selected: ReadonlySet<string>,
): Record<Fate, number> {
  const byKey = new Map(rules.map((rule) => [rule.key, rule]));
  const totals: Record<Fate, number> = { quarantine: 0, permanent: 0, windows: 0 };
  for (const item of list(findings.scan?.items)) totals[scanItemFate(byKey.get(item.ruleKey))] += item.sizeBytes;
  for (const item of chosenAppData(findings, selected)) totals[appDataFate(item)] += uncountedBytes(item, findings.scan);
  return totals;
}

export type BreakdownKey = 'system' | 'browser' | 'applications' | 'appdata';

export interface BreakdownPart {
  key: BreakdownKey;
  bytes: number;
  /** Bar width in percent; every non-empty part gets at least 1 so it stays visible. */
  percent: number;
  tooltipLabel: string;
  legendLabel: string;
}

export interface Breakdown {
  total: number;
  parts: BreakdownPart[];
}

/** The total of `cleanTotals` split by where it lies; the parts add up to it exactly. */
export function storageBreakdown(
  findings: Findings,
  selected: ReadonlySet<string>,
  rules: readonly CleanRule[] = [],
): Breakdown {
  const items = cleanableItems(findings, rules);
  const bytesOf = (matches: (category: string) => boolean) =>
    items.filter((item) => matches(item.category)).reduce((sum, item) => sum + item.sizeBytes, 0);
  const raw: Array<Omit<BreakdownPart, 'percent'>> = [
    { key: 'system', bytes: bytesOf((category) => category === 'Sistem'), tooltipLabel: 'Sistem', legendLabel: 'Sistem:' },
    { key: 'browser', bytes: bytesOf((category) => category === 'Tarayıcı'), tooltipLabel: 'Tarayıcı', legendLabel: 'Tarayıcı:' },
    {
      key: 'applications',
      bytes: bytesOf((category) => category !== 'Sistem' && category !== 'Tarayıcı'),
      tooltipLabel: 'Uygulama/Geliştirici',
      legendLabel: 'Uygulama:',
    },
    {
      key: 'appdata',
      bytes: chosenAppData(findings, selected).reduce((sum, item) => sum + uncountedBytes(item, findings.scan), 0),
      tooltipLabel: 'AppData Kalıntıları',
      legendLabel: 'AppData:',
    },
  ];
  const total = raw.reduce((sum, part) => sum + part.bytes, 0);
  if (total <= 0) return { total: 0, parts: [] };
  return {
    total,
    parts: raw
      .filter((part) => part.bytes > 0)
      .map((part) => ({ ...part, percent: Math.max(1, Math.round((part.bytes / total) * 100)) })),
  };
}

const lower = (text: string) => text.toLocaleLowerCase('tr-TR');

export type HistoryStatusKind = 'success' | 'partial' | 'failed';

/** How a recorded clean went: well, partly (it changed something and something failed), or not at all. */
export function historyStatus(row: CleanHistoryEntry): { kind: HistoryStatusKind; label: string } {
  // A scheduled start that cleaned nothing; its warnings say why.
  if (row.skipped) return { kind: 'failed', label: 'Yapılmadı' };
  if (row.ok && row.failed === 0) return { kind: 'success', label: 'Başarılı' };
  const changed = row.deletedFiles > 0 || row.freedBytes > 0 || row.quarantinedBytes > 0;
  if (!changed) return { kind: 'failed', label: 'Başarısız' };
  return { kind: 'partial', label: row.failed > 0 ? `Kısmen · ${row.failed} hata` : 'Kısmen' };
}

const rollbackLabels: Record<CleanHistoryEntry['rollbackState'], string> = {
  none: '—',
  held: 'Karantinada',
  partly_restored: 'Kısmen geri alındı',
  restored: 'Geri alındı',
  purged: 'Boşaltıldı',
};

/** What became of a recorded clean's quarantine job. */
export function rollbackLabel(row: CleanHistoryEntry): string {
  return rollbackLabels[row.rollbackState] ?? rollbackLabels.none;
}

export type HistoryOperationKind = 'clean' | 'restore' | 'partial_restore' | 'purge';

export interface HistoryOperation {
  kind: HistoryOperationKind;
  label: string;
  /** When it ran, in the service's timestamp form ("" when the row does not say). */
  at: string;
}

const followUps: Partial<Record<CleanHistoryEntry['rollbackState'], { kind: HistoryOperationKind; label: string }>> = {
  restored: { kind: 'restore', label: 'Geri alma' },
  partly_restored: { kind: 'partial_restore', label: 'Kısmi geri alma' },
  purged: { kind: 'purge', label: 'Karantina boşaltma' },
};

/**
 * The operations a history row stands for, in the order they ran. The service writes a row for each clean (of the
 * rules or of application data; the row does not tell which, so both read "Temizlik") and marks on that same row
 * a later restore or purge of its quarantine job, with its time.
 */
export function historyOperations(row: CleanHistoryEntry): HistoryOperation[] {
  const label = row.scheduled ? 'Zamanlanmış temizlik' : 'Temizlik';
  const operations: HistoryOperation[] = [{ kind: 'clean', label, at: row.cleanedAt }];
  const followUp = followUps[row.rollbackState];
  if (followUp) operations.push({ ...followUp, at: row.rollbackResolvedAt });
  return operations;
}

/** The history rows matching a search; sizes, dates and states are matched as they are displayed. */
export function searchHistory(rows: readonly CleanHistoryEntry[], query: string): CleanHistoryEntry[] {
  const needle = lower(query.trim());
  if (needle === '') return [...rows];
  return rows.filter((row) =>
    [
      formatDate(row.cleanedAt),
      formatSize(row.freedBytes),
      formatSize(row.quarantinedBytes),
      historyStatus(row).label,
      row.failed > 0 ? 'hata' : '',
      rollbackLabel(row),
      ...historyOperations(row).map((operation) => operation.label),
    ].some((field) => lower(field).includes(needle)),
  );
}
