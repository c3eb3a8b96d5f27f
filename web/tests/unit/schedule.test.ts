import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  draftOf,
  draftSchedule,
  reduceScheduleDraft,
  sameSchedule,
  schedulableRules,
  scheduleSentence,
  thresholdFieldText,
  thresholdMiB,
  thresholdText,
  type ScheduleDraft,
  type ScheduleDraftEvent,
} from '../../src/logic/schedule';
import { validSampleSchedule } from '../../src/sample';
import { settingsKey } from '../../src/state/features/keep';
import type { ScheduleSettings, SettingsView } from '../../src/types';
import { makeRule } from './fixtures';
import { fakeApi, loaded, serviceSettings, view } from './harness';

// A small catalog: two reversible rules, one that deletes for good, one for administrators.
const catalog = [
  makeRule('user_temp', { name: 'Kullanıcı geçici dosyaları' }),
  makeRule('crash_dumps', { name: 'Çökme dökümleri' }),
  makeRule('edge_cache', { name: 'Edge önbelleği', reversible: false }),
  makeRule('windows_update', { name: 'Windows Update indirmeleri', requiresAdmin: true, reversible: false }),
];

function schedule(fields: Partial<ScheduleSettings> = {}): ScheduleSettings {
  return { frequency: 'off', whenLowSpace: false, lowSpaceThresholdMiB: 10240, ruleKeys: [], ...fields };
}

describe('the free space threshold between the GB the user types and the MiB the service stores', () => {
  it.each([
    ['10', 10240],
    [' 10 ', 10240],
    ['2,5', 2560],
    ['0.5', 512],
    ['0,25', 256],
    // The bounds of the page lie inside the service's 100..1048576 MiB.
    ['0,1', 102],
    ['1024', 1048576],
    ['0,09', undefined],
    ['1025', undefined],
    ['0', undefined],
    ['', undefined],
    ['on', undefined],
    ['-1', undefined],
    ['1,2,3', undefined],
    ['1e3', undefined],
  ])('%p GB → %p MiB', (text, mib) => {
    expect(thresholdMiB(text)).toBe(mib);
  });

  it.each([
    [10240, '10 GB', '10'],
    [2560, '2,5 GB', '2,5'],
    [256, '0,25 GB', '0,25'],
    [1048576, '1.024 GB', '1024'],
    // Where two decimals would round the amount, the stored MiB are said as well.
    [100, '0,1 GB (100 MiB)', '0,1'],
    [5121, '5 GB (5.121 MiB)', '5'],
  ])('%p MiB reads %p, and the field starts at %p', (mib, text, field) => {
    expect(thresholdText(mib)).toBe(text);
    expect(thresholdFieldText(mib)).toBe(field);
  });

  it('keeps a stored amount the field can only show rounded, unless the user types another', () => {
    const stored = schedule({ frequency: 'daily', whenLowSpace: true, lowSpaceThresholdMiB: 100, ruleKeys: ['user_temp'] });
    const draft = draftOf(stored, catalog);
    expect(draft.thresholdText).toBe('0,1');
    expect(draftSchedule(draft, stored)?.lowSpaceThresholdMiB).toBe(100);
    expect(draftSchedule({ ...draft, thresholdText: '0,2' }, stored)?.lowSpaceThresholdMiB).toBe(205);
    // Unreadable while the low space start is off: the stored amount stays for when it is turned on again.
    expect(draftSchedule({ ...draft, whenLowSpace: false, thresholdText: 'x' }, stored)?.lowSpaceThresholdMiB).toBe(100);
    expect(draftSchedule({ ...draft, thresholdText: 'x' }, stored)).toBeUndefined();
  });
});

describe('the rules a schedule may run', () => {
  it('offers none that needs administrator rights', () => {
    expect(schedulableRules(catalog).map((rule) => rule.key)).toEqual(['user_temp', 'crash_dumps', 'edge_cache']);
  });

  it('leaves a stored key the catalog does not offer out of the form', () => {
    const draft = draftOf(schedule({ frequency: 'weekly', ruleKeys: ['user_temp', 'gone_rule', 'windows_update'] }), schedulableRules(catalog));
    expect(draft.ruleKeys).toEqual(['user_temp']);
  });
});

describe('what the settings screen says a schedule will do', () => {
  it.each([
    ['everything off', schedule(), 'Zamanlanmış temizlik kapalı: program kendiliğinden hiçbir şey temizlemez.'],
    [
      'daily, reversible rules only',
      schedule({ frequency: 'daily', ruleKeys: ['user_temp', 'crash_dumps'] }),
      "Her gün 12:00'de, pencere kapalıyken; seçilen 2 kural çalışır, dosyaları karantinaya taşınır.",
    ],
    [
      'weekly, a reversible rule and one that deletes',
      schedule({ frequency: 'weekly', ruleKeys: ['user_temp', 'crash_dumps', 'edge_cache'] }),
      "Her hafta pazartesi 12:00'de, pencere kapalıyken; seçilen 3 kural çalışır: geri alınabilen 2 kuralın dosyaları " +
        'karantinaya taşınır, diğer 1 kuralınkiler kalıcı silinir.',
    ],
    [
      'monthly, a rule that deletes',
      schedule({ frequency: 'monthly', ruleKeys: ['edge_cache'] }),
      "Her ayın 1'inde 12:00'de, pencere kapalıyken; seçilen 1 kural çalışır, dosyaları kalıcı silinir.",
    ],
    [
      'only when free space is low',
      schedule({ whenLowSpace: true, lowSpaceThresholdMiB: 2560, ruleKeys: ['user_temp'] }),
      'Sistem diskindeki boş alan 2,5 GB altına düştüğünde (saatte bir bakılır, en çok 24 saatte bir temizlenir), pencere ' +
        'kapalıyken; seçilen 1 kural çalışır, dosyaları karantinaya taşınır.',
    ],
    [
      'daily and when free space is low',
      schedule({ frequency: 'daily', whenLowSpace: true, lowSpaceThresholdMiB: 100, ruleKeys: ['user_temp'] }),
      "Her gün 12:00'de ve sistem diskindeki boş alan 0,1 GB (100 MiB) altına düştüğünde (saatte bir " +
        'bakılır, en çok 24 saatte bir temizlenir), pencere kapalıyken; seçilen 1 kural çalışır, dosyaları karantinaya taşınır.',
    ],
    [
      // The hourly trigger starts the calendar clean as soon as its period is over, not on Monday.
      'weekly and when free space is low',
      schedule({ frequency: 'weekly', whenLowSpace: true, ruleKeys: ['edge_cache'] }),
      "Her hafta pazartesi 12:00'de ve sistem diskindeki boş alan 10 GB altına düştüğünde (saatte bir " +
        'bakılır, en çok 24 saatte bir temizlenir), pencere kapalıyken; seçilen 1 kural çalışır, dosyaları kalıcı silinir.',
    ],
    [
      'monthly and when free space is low',
      schedule({ frequency: 'monthly', whenLowSpace: true, lowSpaceThresholdMiB: 1048576, ruleKeys: ['user_temp'] }),
      "Her ayın 1'inde 12:00'de ve sistem diskindeki boş alan 1.024 GB altına düştüğünde (saatte bir " +
        'bakılır, en çok 24 saatte bir temizlenir), pencere kapalıyken; seçilen 1 kural çalışır, dosyaları karantinaya taşınır.',
    ],
    [
      // The scheduled clean skips both, so they are not counted.
      'a key the catalog lost and an administrator rule',
      schedule({ frequency: 'daily', ruleKeys: ['gone_rule', 'windows_update', 'edge_cache'] }),
      "Her gün 12:00'de, pencere kapalıyken; seçilen 1 kural çalışır, dosyaları kalıcı silinir.",
    ],
    [
      'nothing it could run',
      schedule({ frequency: 'daily', ruleKeys: ['gone_rule'] }),
      "Her gün 12:00'de, pencere kapalıyken; seçilen kuralların hiçbiri çalıştırılamaz, temizlik yapılmaz.",
    ],
  ])('%s', (_, given, sentence) => {
    expect(scheduleSentence(given, catalog)).toBe(sentence);
  });

  it('does not count a rule the keep list holds', () => {
    expect(
      scheduleSentence(schedule({ frequency: 'weekly', ruleKeys: ['user_temp', 'edge_cache'] }), catalog, [{ kind: 'rule', value: 'edge_cache' }]),
    ).toBe(
      "Her hafta pazartesi 12:00'de, pencere kapalıyken; seçilen 1 kural çalışır, dosyaları karantinaya taşınır. Koruma " +
        'listesindeki 1 kural seçili olsa da temizlenmez.',
    );
  });
});

describe('comparing the form with the stored schedule', () => {
  it.each([
    ['the same', schedule({ frequency: 'daily', ruleKeys: ['a', 'b'] }), schedule({ frequency: 'daily', ruleKeys: ['b', 'a'] }), true],
    ['another frequency', schedule({ frequency: 'daily', ruleKeys: ['a'] }), schedule({ frequency: 'weekly', ruleKeys: ['a'] }), false],
    ['another rule', schedule({ ruleKeys: ['a'] }), schedule({ ruleKeys: ['b'] }), false],
    ['one rule more', schedule({ ruleKeys: ['a'] }), schedule({ ruleKeys: ['a', 'b'] }), false],
    ['another threshold while the low space start is off', schedule({ lowSpaceThresholdMiB: 100 }), schedule({ lowSpaceThresholdMiB: 200 }), true],
    [
      'another threshold while it is on',
      schedule({ whenLowSpace: true, lowSpaceThresholdMiB: 100 }),
      schedule({ whenLowSpace: true, lowSpaceThresholdMiB: 200 }),
      false,
    ],
  ])('%s → %p', (_, a, b, same) => {
    expect(sameSchedule(a, b)).toBe(same);
  });
});

describe('the schedule form', () => {
  const editing: ScheduleDraft = draftOf(schedule({ frequency: 'daily', ruleKeys: ['user_temp'] }), catalog);
  const saving: ScheduleDraft = { ...editing, phase: 'saving' };
  const refused: ScheduleDraft = { ...editing, error: 'zamanlanmış temizlik için en az bir kural seçilmeli' };

  it.each<[string, ScheduleDraft, ScheduleDraftEvent, Partial<ScheduleDraft>]>([
    ['picks a frequency', editing, { type: 'frequency', frequency: 'monthly' }, { frequency: 'monthly' }],
    ['turns the low space start on', editing, { type: 'lowSpace', on: true }, { whenLowSpace: true }],
    ['takes the typed threshold', editing, { type: 'threshold', text: '3,5' }, { thresholdText: '3,5' }],
    ['adds a rule', editing, { type: 'rule', key: 'edge_cache' }, { ruleKeys: ['user_temp', 'edge_cache'] }],
    ['removes a rule', editing, { type: 'rule', key: 'user_temp' }, { ruleKeys: [] }],
    ['drops the refusal on a change', refused, { type: 'frequency', frequency: 'weekly' }, { frequency: 'weekly', error: undefined }],
    ['starts a save', refused, { type: 'saving' }, { phase: 'saving', error: undefined }],
    ['does not save an unreadable threshold', { ...editing, whenLowSpace: true, thresholdText: 'x' }, { type: 'saving' }, { phase: 'editing' }],
    ['shows the refusal when the save is refused', saving, { type: 'refused', error: 'bilinmeyen kural: x' }, { phase: 'editing', error: 'bilinmeyen kural: x' }],
    ['ignores a refusal when no save runs', editing, { type: 'refused', error: 'geç gelen' }, { phase: 'editing', error: undefined }],
    ['takes no change while a save runs', saving, { type: 'rule', key: 'edge_cache' }, { phase: 'saving', ruleKeys: ['user_temp'] }],
    ['takes no second save', saving, { type: 'saving' }, { phase: 'saving' }],
    [
      'starts again from what the service stored',
      { ...saving, frequency: 'monthly' },
      { type: 'stored', schedule: schedule({ frequency: 'weekly', ruleKeys: ['crash_dumps'] }), offered: catalog },
      { phase: 'editing', frequency: 'weekly', ruleKeys: ['crash_dumps'] },
    ],
  ])('%s', (_, draft, event, expected) => {
    expect(reduceScheduleDraft(draft, event)).toMatchObject(expected);
  });
});

describe('the sample service checks a schedule as the service does', () => {
  it.each<[string, Partial<ScheduleSettings>, string]>([
    ['a calendar start without rules', { frequency: 'weekly' }, 'zamanlanmış temizlik için en az bir kural seçilmeli'],
    ['a low space start without rules', { whenLowSpace: true }, 'zamanlanmış temizlik için en az bir kural seçilmeli'],
    ['a threshold below 100 MiB', { lowSpaceThresholdMiB: 99 }, 'boş alan eşiği 100 ile 1048576 MiB arasında olmalı: 99'],
    ['a threshold above 1 TiB', { lowSpaceThresholdMiB: 1048577 }, 'boş alan eşiği 100 ile 1048576 MiB arasında olmalı: 1048577'],
    ['a key that is no rule key', { ruleKeys: ['User Temp'] }, 'geçersiz kural anahtarı: "User Temp"'],
    ['a rule chosen twice', { ruleKeys: ['user_temp', ' user_temp'] }, 'kural iki kez seçilmiş: user_temp'],
    ['a rule the catalog does not know', { frequency: 'daily', ruleKeys: ['gone_rule'] }, 'bilinmeyen kural: gone_rule'],
    [
      'an administrator rule',
      { frequency: 'daily', ruleKeys: ['windows_update'] },
      'Windows Update indirmeleri yönetici yetkisi gerektirir; zamanlanmış temizlik yönetici yetkisiyle çalışmaz',
    ],
    ['more than 64 rules', { ruleKeys: Array.from({ length: 65 }, (_, i) => `rule_${i}`) }, 'zamanlanmış temizlik en fazla 64 kural içerebilir'],
  ])('refuses %s', (_, fields, text) => {
    expect(() => validSampleSchedule(schedule(fields), catalog)).toThrow(text);
  });

  it.each<[string, Partial<ScheduleSettings>, Partial<ScheduleSettings>]>([
    ['everything off without rules', {}, { frequency: 'off', ruleKeys: [] }],
    ['a weekly schedule, keys trimmed', { frequency: 'weekly', ruleKeys: [' user_temp ', 'edge_cache'] }, { ruleKeys: ['user_temp', 'edge_cache'] }],
    ['the bounds of the threshold', { whenLowSpace: true, lowSpaceThresholdMiB: 100, ruleKeys: ['user_temp'] }, { lowSpaceThresholdMiB: 100 }],
  ])('stores %s', (_, fields, expected) => {
    expect(validSampleSchedule(schedule(fields), catalog)).toMatchObject(expected);
  });
});

describe('saving the schedule', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('shows the refusal without a notice and keeps the settings, then stores an accepted one and says so', async () => {
    const api = fakeApi({
      SetSchedule: async (given) => {
        if (given.frequency !== 'off' && given.ruleKeys?.length === 0) throw new Error('zamanlanmış temizlik için en az bir kural seçilmeli');
        return serviceSettings({ schedule: given });
      },
    });
    const page = await loaded(api);
    await page.queryClient.fetchQuery({ queryKey: settingsKey, queryFn: async () => serviceSettings({ schedule: schedule() }) });
    expect(await page.saveSchedule(schedule({ frequency: 'weekly' }))).toBe('zamanlanmış temizlik için en az bir kural seçilmeli');
    expect(view(page).toasts).toHaveLength(0);
    expect((page.queryClient.getQueryData(settingsKey) as SettingsView).schedule?.frequency).toBe('off');

    expect(await page.saveSchedule(schedule({ frequency: 'weekly', ruleKeys: ['user_temp', 'edge_cache'] }))).toBeUndefined();
    expect((page.queryClient.getQueryData(settingsKey) as SettingsView).schedule).toEqual(
      schedule({ frequency: 'weekly', ruleKeys: ['user_temp', 'edge_cache'] }),
    );
    // The harness's catalog: user_temp is reversible, edge_cache too.
    expect(view(page).toasts.at(-1)).toMatchObject({
      tone: 'success',
      title: 'Zamanlanmış temizlik kaydedildi',
      description: "Her hafta pazartesi 12:00'de, pencere kapalıyken; seçilen 2 kural çalışır, dosyaları karantinaya taşınır.",
    });

    expect(await page.saveSchedule(schedule())).toBeUndefined();
    expect(view(page).toasts.at(-1)).toMatchObject({ title: 'Zamanlanmış temizlik kapatıldı' });
  });
});
