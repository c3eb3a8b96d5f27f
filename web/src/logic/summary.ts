import { formatDate, formatSize } from '../format';
import { list, type AppDataInventoryReport, type CleanHistoryEntry, type CleanRule, type ScanReport } from '../types';

export function isRecommendedAppData(classification: string): boolean {
  return classification === 'safe_cache' || classification === 'removed_app_data';
}

export function selectableAppData(inventory: AppDataInventoryReport | null) {
  return list(inventory?.items).filter((item) => item.selectable);
}

/** Items the analysis preselects: selectable safe caches and removed applications' data. */
export function preselectedAppData(inventory: AppDataInventoryReport | null): Set<string> {
  return new Set(
    selectableAppData(inventory)
      .filter((item) => isRecommendedAppData(item.classification))
      .map((item) => item.id),
  );
}

/** The size the home circle recommends: user-level scan targets plus recommended AppData items. */
export function recommendedBytes(
  rules: readonly CleanRule[],
  scan: ScanReport | null,
  inventory: AppDataInventoryReport | null,
): number {
  const adminKeys = new Set(rules.filter((rule) => rule.requiresAdmin).map((rule) => rule.key));
  const scanBytes = list(scan?.items)
    .filter((item) => !adminKeys.has(item.ruleKey))
    .reduce((sum, item) => sum + item.sizeBytes, 0);
  const appDataBytes = selectableAppData(inventory)
    .filter((item) => isRecommendedAppData(item.classification))
    .reduce((sum, item) => sum + item.sizeBytes, 0);
  return scanBytes + appDataBytes;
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

export function storageBreakdown(scan: ScanReport | null, inventory: AppDataInventoryReport | null): Breakdown {
  const items = list(scan?.items);
  const bytesOf = (...categories: string[]) =>
    items.filter((item) => categories.includes(item.category)).reduce((sum, item) => sum + item.sizeBytes, 0);
  const raw: Array<Omit<BreakdownPart, 'percent'>> = [
    { key: 'system', bytes: bytesOf('Sistem'), tooltipLabel: 'Sistem', legendLabel: 'Sistem:' },
    { key: 'browser', bytes: bytesOf('Tarayıcı'), tooltipLabel: 'Tarayıcı', legendLabel: 'Tarayıcı:' },
    {
      key: 'applications',
      bytes: bytesOf('Uygulama', 'Geliştirici'),
      tooltipLabel: 'Uygulama/Geliştirici',
      legendLabel: 'Uygulama:',
    },
    {
      key: 'appdata',
      bytes: selectableAppData(inventory).reduce((sum, item) => sum + item.sizeBytes, 0),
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

/** The history rows matching a search; sizes and dates are matched as they are displayed. */
export function searchHistory(rows: readonly CleanHistoryEntry[], query: string): CleanHistoryEntry[] {
  const needle = lower(query.trim());
  if (needle === '') return [...rows];
  return rows.filter((row) =>
    [formatDate(row.cleanedAt), formatSize(row.freedBytes), formatSize(row.quarantinedBytes), row.failed > 0 ? 'hata' : 'başarılı']
      .some((field) => lower(field).includes(needle)),
  );
}
