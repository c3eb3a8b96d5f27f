// Value formats shared by every screen and dialog.

const sizeUnits = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

export interface SizeParts {
  number: string;
  unit: string;
}

// Turkish writes the decimal comma and groups thousands with a point: "9,9 MB", "2.048 TB".
const sizeNumberFormats = [0, 1, 2].map(
  (digits) => new Intl.NumberFormat('tr-TR', { minimumFractionDigits: digits, maximumFractionDigits: digits }),
);

/** Whole numbers from 10 up, one decimal from 1 to 10, two below 1 ("0,99 MB"); bytes are always whole. */
function sizeDecimals(value: number, unit: number): number {
  if (unit === 0) return 0;
  const magnitude = Math.abs(value);
  // Decided on the rounded value, so 9.96 reads "10", not "10,0", and 0.999 reads "1,0".
  if (Number(magnitude.toFixed(1)) >= 10) return 0;
  if (Number(magnitude.toFixed(2)) >= 1) return 1;
  return 2;
}

/** Splits a byte count into its display number (Turkish digits) and unit. */
export function sizeParts(bytes: number): SizeParts {
  let value = Number.isFinite(bytes) ? bytes : 0;
  let unit = 0;
  // A four-digit figure moves to the next unit: 1015 KB reads "0,99 MB".
  while (Math.abs(value) >= 1000 && unit < sizeUnits.length - 1) {
    value /= 1024;
    unit++;
  }
  return { number: sizeNumberFormats[sizeDecimals(value, unit)].format(value), unit: sizeUnits[unit] };
}

/** 0 → "0 B", 1536 → "1,5 KB", 1015 KiB → "0,99 MB", 12.6 GiB → "13 GB". */
export function formatSize(bytes: number): string {
  const parts = sizeParts(bytes);
  return `${parts.number} ${parts.unit}`;
}

/** The home circle shows the number and the unit on lines of their own. */
export function circleSizeParts(bytes: number): SizeParts {
  return sizeParts(bytes);
}

const dateFormat = new Intl.DateTimeFormat('tr-TR', { dateStyle: 'short', timeStyle: 'short' });

export function formatDate(timestamp: string | null | undefined): string {
  if (!timestamp) return '—';
  const time = Date.parse(timestamp);
  if (Number.isNaN(time)) return '—';
  return dateFormat.format(new Date(time));
}

const countFormat = new Intl.NumberFormat('tr-TR');

export function formatCount(count: number): string {
  return countFormat.format(count);
}

export type RiskTone = 'destructive' | 'amber' | 'amber-light' | 'accent';

export function riskLabel(score: number): string {
  if (score < 25) return 'Düşük';
  if (score < 50) return 'Orta';
  if (score < 75) return 'Yüksek';
  return 'Kritik';
}

export function riskTone(score: number): RiskTone {
  if (score >= 75) return 'destructive';
  if (score >= 50) return 'amber';
  if (score >= 25) return 'amber-light';
  return 'accent';
}

const classificationLabels: Record<string, string> = {
  safe_cache: 'Güvenli önbellek',
  removed_app_data: 'Kaldırılmış uygulama verisi',
  cache_active: 'Uygulama açık',
  cache_partial: 'Önbellek taraması yarım kaldı',
  review: 'Karantina adayı',
  unknown: 'Sahibi belirsiz',
  active: 'Çalışıyor',
  installed: 'Kurulu eşleşme',
};

export function classificationLabel(classification: string): string {
  return classificationLabels[classification] ?? 'Korumalı';
}

export interface Recommendation {
  label: string;
  detail: string;
  recommended: boolean;
}

export function recommendation(classification: string): Recommendation {
  switch (classification) {
    case 'safe_cache':
      return {
        label: 'Temizlemeniz önerilir',
        detail: 'Yeniden oluşturulabilir uygulama önbelleğidir.',
        recommended: true,
      };
    case 'removed_app_data':
      return {
        label: 'Temizlemeniz önerilir',
        detail: 'Uygulama kaldırılmış; veri geri alınabilir alanda tutulur.',
        recommended: true,
      };
    default:
      return {
        label: 'Karar sizin',
        detail: 'Sahipliği kesin olmadığı için otomatik seçilmedi.',
        recommended: false,
      };
  }
}
