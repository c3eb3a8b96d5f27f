import { describe, expect, it } from 'vitest';
import {
  circleSizeParts,
  classificationLabel,
  formatCount,
  formatDate,
  formatSize,
  recommendation,
  riskLabel,
  riskTone,
} from '../../src/format';

const KiB = 1024;
const MiB = KiB * 1024;
const GiB = MiB * 1024;
const TiB = GiB * 1024;

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [1, '1 B'],
    [999, '999 B'],
    // A four-digit figure moves to the next unit, below 1 with two decimals.
    [1000, '0,98 KB'],
    [1023, '1,0 KB'],
    [1024, '1,0 KB'],
    [1536, '1,5 KB'],
    [9.94 * KiB, '9,9 KB'],
    // Rounding up to ten drops the decimal.
    [9.96 * KiB, '10 KB'],
    [10 * KiB, '10 KB'],
    [999 * KiB, '999 KB'],
    [1015 * KiB, '0,99 MB'],
    [4.4 * MiB, '4,4 MB'],
    [15 * MiB, '15 MB'],
    [1.5 * GiB, '1,5 GB'],
    [12.6 * GiB, '13 GB'],
    [3 * TiB, '3,0 TB'],
    // Nothing above terabytes: the value keeps growing in TB, grouped the Turkish way.
    [2048 * TiB, '2.048 TB'],
    [Number.NaN, '0 B'],
  ])('%d bytes → %s', (bytes, expected) => {
    expect(formatSize(bytes)).toBe(expected);
  });
});

describe('circleSizeParts', () => {
  it.each([
    [1.5 * GiB, '1,5', 'GB'],
    [12.6 * GiB, '13', 'GB'],
    [0, '0', 'B'],
    [2.25 * MiB, '2,3', 'MB'],
    [1015 * KiB, '0,99', 'MB'],
  ])('%d bytes → %s / %s', (bytes, number, unit) => {
    expect(circleSizeParts(bytes)).toEqual({ number, unit });
  });
});

describe('formatDate', () => {
  it('uses the Turkish short date and time', () => {
    const shown = formatDate('2025-03-14T09:26:53+03:00');
    // The clock part depends on the machine's zone; the date order and separators do not.
    expect(shown).toMatch(/^\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}$/);
    expect(shown).toContain('.2025');
  });

  it.each(['', 'yesterday', undefined, null])('shows a dash for %p', (value) => {
    expect(formatDate(value)).toBe('—');
  });
});

describe('formatCount', () => {
  it('groups digits the Turkish way', () => {
    expect(formatCount(16091)).toBe('16.091');
    expect(formatCount(999)).toBe('999');
    expect(formatCount(1234567)).toBe('1.234.567');
  });
});

describe('risk', () => {
  it.each([
    [0, 'Düşük', 'accent'],
    [24, 'Düşük', 'accent'],
    [25, 'Orta', 'amber-light'],
    [49, 'Orta', 'amber-light'],
    [50, 'Yüksek', 'amber'],
    [74, 'Yüksek', 'amber'],
    [75, 'Kritik', 'destructive'],
    [100, 'Kritik', 'destructive'],
  ])('score %d is %s in %s', (score, label, tone) => {
    expect(riskLabel(score)).toBe(label);
    expect(riskTone(score)).toBe(tone);
  });
});

describe('AppData labels', () => {
  it.each([
    ['safe_cache', 'Güvenli önbellek', 'Temizlemeniz önerilir'],
    ['removed_app_data', 'Kaldırılmış uygulama verisi', 'Temizlemeniz önerilir'],
    ['cache_active', 'Uygulama açık', 'Karar sizin'],
    ['cache_partial', 'Önbellek taraması yarım kaldı', 'Karar sizin'],
    ['review', 'Karantina adayı', 'Karar sizin'],
    ['unknown', 'Sahibi belirsiz', 'Karar sizin'],
    ['active', 'Çalışıyor', 'Karar sizin'],
    ['installed', 'Kurulu eşleşme', 'Karar sizin'],
    ['protected', 'Korumalı', 'Karar sizin'],
    ['something_new', 'Korumalı', 'Karar sizin'],
  ])('%s → %s, badge %s', (classification, label, badge) => {
    expect(classificationLabel(classification)).toBe(label);
    expect(recommendation(classification).label).toBe(badge);
  });
});
