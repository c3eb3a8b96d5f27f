import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { settingsKey } from '../../src/state/features/keep';
import { retentionNoticeText } from '../../src/state/features/retention';
import type { CleanerApi, QuarantineJob, SettingsView } from '../../src/types';
import { makeResult } from './fixtures';
import { analysed, deferred, fakeApi, loaded, serviceSettings, view } from './harness';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function job(id: string): QuarantineJob {
  return { id, createdAt: '2025-03-14T09:26:53+03:00', entryCount: 1, totalBytes: 7, totalFiles: 1, targetNames: ['Temp'], orphan: false };
}

const intoQuarantine = makeResult({ quarantinedBytes: 7, rollbackId: 'job-new', rollbackReady: true });

/** A clean from analysis to result against the service given. */
async function cleaned(api: CleanerApi) {
  const page = await loaded(api);
  await analysed(page);
  await page.planClean();
  const run = page.runClean();
  await vi.advanceTimersByTimeAsync(10);
  await run;
  return page;
}

describe('the retention notice on the first clean into quarantine', () => {
  it('tells the rule once, with the days the service holds, and records that it did', async () => {
    let settings = serviceSettings({ quarantineRetentionDays: 45 });
    const api = fakeApi({
      GetSettings: async () => settings,
      MarkRetentionNoticeShown: async () => (settings = { ...settings, retentionNoticeAt: '2025-03-14T09:26:53+03:00' }),
      Clean: async () => intoQuarantine,
      GetQuarantineJobs: async () => ({ jobs: [job('job-new'), job('job-old-1'), job('job-old-2')], totalBytes: 21, warnings: [] }),
    });
    const page = await cleaned(api);
    const notice = page.state.outcome.retentionNotice;
    expect(notice).toEqual({ kind: 'told', days: 45, earlierJobs: 2 });
    expect(retentionNoticeText(notice!)).toBe(
      'Karantinadaki kayıtlar 45 gün saklanır; süresi dolanlar program açılışında kalıcı silinir, geri alınamaz ve her silme ' +
        "geçmişe ayrı kaydedilir. Önceki 2 kaydın süresi bugün başlar. Ayarlar'dan değiştirebilir veya kapatabilirsiniz.",
    );
    expect(api.calls.filter((name) => name === 'MarkRetentionNoticeShown')).toHaveLength(1);
    expect((page.queryClient.getQueryData(settingsKey) as SettingsView).retentionNoticeAt).not.toBe('');

    // The next clean is not the first: nothing more is told or recorded.
    page.dismissResult();
    await analysed(page);
    await page.planClean();
    const again = page.runClean();
    await vi.advanceTimersByTimeAsync(10);
    await again;
    expect(page.state.outcome.retentionNotice).toBeNull();
    expect(api.calls.filter((name) => name === 'MarkRetentionNoticeShown')).toHaveLength(1);
  });

  it.each([
    ['retention is off', serviceSettings({ quarantineRetentionDays: 0 }), intoQuarantine],
    ['the user was told before', serviceSettings({ retentionNoticeAt: '2025-03-14T09:26:53+03:00' }), intoQuarantine],
    ['nothing went into the quarantine', serviceSettings(), makeResult({ freedBytes: 10 })],
    // A service of an earlier build knows no retention: nothing to tell.
    ['the service has no retention', { keep: [], warnings: [] } as unknown as SettingsView, intoQuarantine],
  ])('says nothing when %s', async (_, settings, result) => {
    const api = fakeApi({ GetSettings: async () => settings, Clean: async () => result, CleanAppData: async () => makeResult() });
    const page = await cleaned(api);
    expect(page.state.outcome.retentionNotice).toBeNull();
    expect(api.calls).not.toContain('MarkRetentionNoticeShown');
  });

  it('says that nothing will be purged when the service could not record that the user was told', async () => {
    const api = fakeApi({
      Clean: async () => intoQuarantine,
      MarkRetentionNoticeShown: async () => Promise.reject(new Error('ayarlar kaydedilemedi: disk dolu')),
    });
    const page = await cleaned(api);
    const notice = page.state.outcome.retentionNotice;
    expect(notice).toEqual({ kind: 'notRecorded', days: 30, error: 'ayarlar kaydedilemedi: disk dolu' });
    expect(retentionNoticeText(notice!)).toBe(
      'Karantina saklama kuralı kaydedilemediği için otomatik silme başlamadı (ayarlar kaydedilemedi: disk dolu). ' +
        'Kayıtlar siz silene kadar karantinada kalır.',
    );
  });

  it('writes every number in the Turkish way', () => {
    expect(retentionNoticeText({ kind: 'told', days: 3650, earlierJobs: 1200 })).toContain('3.650 gün saklanır');
    expect(retentionNoticeText({ kind: 'told', days: 3650, earlierJobs: 1200 })).toContain('Önceki 1.200 kaydın süresi bugün başlar.');
    expect(retentionNoticeText({ kind: 'told', days: 7, earlierJobs: 0 })).not.toContain('Önceki');
  });

  it('drops a notice that arrives after the result was dismissed', async () => {
    const marked = deferred<SettingsView>();
    const api = fakeApi({ Clean: async () => intoQuarantine, MarkRetentionNoticeShown: () => marked.promise });
    const page = await loaded(api);
    await analysed(page);
    await page.planClean();
    const run = page.runClean();
    await vi.advanceTimersByTimeAsync(10);
    await vi.waitFor(() => expect(api.calls).toContain('MarkRetentionNoticeShown'));
    page.dismissResult();
    marked.resolve(serviceSettings({ retentionNoticeAt: 'now' }));
    await run;
    expect(page.state.outcome.retentionNotice).toBeNull();
  });
});

describe('saving the quarantine settings', () => {
  it('shows the service refusal beside the control and announces what a save changed', async () => {
    const api = fakeApi({
      SetQuarantineRetention: async (days) => {
        if (days > 3650) throw new Error(`karantina saklama süresi 0 (kapalı) ile 3650 gün arasında olmalı: ${days}`);
        return serviceSettings({ quarantineRetentionDays: days, retentionNoticeAt: 'now' });
      },
    });
    const page = await loaded(api);
    expect(await page.saveRetention(4000)).toBe('karantina saklama süresi 0 (kapalı) ile 3650 gün arasında olmalı: 4000');
    expect(view(page).toasts).toHaveLength(0);
    expect(await page.saveRetention(1000)).toBeUndefined();
    expect(view(page).toasts.at(-1)).toMatchObject({
      tone: 'success',
      description: '1.000 günü dolan karantina kayıtları program açılışında kalıcı olarak silinir.',
    });
    expect(await page.saveRetention(0)).toBeUndefined();
    expect(view(page).toasts.at(-1)).toMatchObject({ title: 'Otomatik silme kapatıldı' });
    expect(await page.saveLowSpace(20)).toBeUndefined();
    expect(view(page).toasts.at(-1)).toMatchObject({
      description: "Program açılışında sistem diskinde 20 GB'tan az boş alan varsa en eski karantina kayıtları kalıcı olarak silinir.",
    });
    expect((page.queryClient.getQueryData(settingsKey) as SettingsView).quarantineLowSpaceGigabytes).toBe(20);
  });

  it('drops the analysis and fetches the rules again when a category minimum changes, never while something runs', async () => {
    const api = fakeApi();
    const page = await loaded(api);
    await analysed(page);
    expect(view(page).scanPhase).toBe('complete');
    const dashboards = api.calls.filter((name) => name === 'GetDashboard').length;
    expect(await page.saveCategoryMinimumAge({ category: 'Sistem', days: 3 })).toBeUndefined();
    expect(view(page).scanPhase).toBe('idle');
    expect(api.calls.filter((name) => name === 'GetDashboard').length).toBe(dashboards + 1);
    expect(view(page).toasts.at(-1)).toMatchObject({
      title: 'En az dosya yaşı kaydedildi',
      description: 'Sistem: 3 günden yeni dosyalar temizlenmez. Yeni bir analiz bunu hesaba katar.',
    });

    const scanning = page.analyze();
    expect(await page.saveCategoryMinimumAge({ category: 'Tarayıcı', days: 2 })).toBe(
      'Bir işlem sürerken en az yaş değiştirilemez; işlem bitince tekrar deneyin.',
    );
    expect(api.calls.filter((name) => name === 'SetCategoryMinimumAge')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(2000);
    await scanning;
  });
});
