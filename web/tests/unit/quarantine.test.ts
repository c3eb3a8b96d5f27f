import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { QuarantineInventory } from '../../src/types';
import { makeResult } from './fixtures';
import { fakeApi, loaded, view } from './harness';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('quarantine', () => {
  const jobs: QuarantineInventory = {
    jobs: ['job-a', 'job-b', 'job-c'].map((id) => ({ id, createdAt: '', totalBytes: 100, totalFiles: 1, entryCount: 1, targetNames: [], orphan: false })),
    totalBytes: 300,
    warnings: [],
  };

  it('purging all with one failure reports it and still reloads', async () => {
    const api = fakeApi({
      GetQuarantineJobs: async () => jobs,
      PurgeQuarantine: async (id) => {
        if (id === 'job-b') throw new Error('kilitli');
        return makeResult({ freedBytes: 100 });
      },
    });
    const page = await loaded(api);
    const loadsBefore = api.calls.filter((name) => name === 'GetDashboard').length;
    await page.purgeAll();
    expect(api.calls.filter((name) => name === 'PurgeQuarantine')).toHaveLength(3);
    expect(api.calls.filter((name) => name === 'GetDashboard').length).toBe(loadsBefore + 1);
    expect(view(page).toasts.at(-1)).toMatchObject({ tone: 'warning', title: 'Karantina kısmen temizlendi', description: '1 kayıt silinemedi.' });
    expect(view(page).busy).toBe(false);
  });

  it('a job whose record cannot be read is deleted only through its own confirmation, by the confirmed purge', async () => {
    const withOrphan: QuarantineInventory = {
      jobs: [{ id: 'job-x', createdAt: '', totalBytes: 2048, totalFiles: 3, entryCount: 3, targetNames: ['Yetim Karantina Kaydı'], orphan: true }],
      totalBytes: 2048,
      warnings: [],
    };
    const api = fakeApi({ GetQuarantineJobs: async () => withOrphan, PurgeUnreadableQuarantine: async () => makeResult({ freedBytes: 2048 }) });
    const page = await loaded(api);
    page.requestPurgeOrphan('job-x');
    expect(page.state.dialogs.confirm).toEqual({
      kind: 'purgeOrphan',
      jobId: 'job-x',
      title: 'Bozuk karantina kaydını sil',
      description: '3 dosya (2,0 KB) kalıcı olarak silinecek.',
      summary: 'Bu dosyaların kaydı bozuk olduğu için nereden geldikleri bilinmiyor; geri alınamazlar. Silinen dosyalar geri getirilemez.',
      confirmLabel: 'Kalıcı olarak sil',
    });
    // Nothing is deleted before the user agrees.
    expect(api.calls).not.toContain('PurgeUnreadableQuarantine');
    await page.confirm();
    expect(api.calls.filter((name) => name === 'PurgeUnreadableQuarantine')).toHaveLength(1);
    expect(api.calls).not.toContain('PurgeQuarantine');
    expect(view(page).toasts.at(-1)).toMatchObject({ tone: 'success', title: 'Karantina temizlendi', description: '2,0 KB alan açıldı.' });

    const refused = await loaded(
      fakeApi({
        GetQuarantineJobs: async () => withOrphan,
        PurgeUnreadableQuarantine: async () => {
          throw new Error('karantina kaydı şu anda değişiyor; biraz sonra yeniden deneyin');
        },
      }),
    );
    refused.requestPurgeOrphan('job-x');
    await refused.confirm();
    expect(view(refused).toasts.at(-1)).toMatchObject({
      tone: 'error',
      title: 'Bozuk kayıt silinemedi',
      description: 'karantina kaydı şu anda değişiyor; biraz sonra yeniden deneyin',
    });
    expect(view(refused).busy).toBe(false);
  });

  it('the shown clean keeps what it did and tells what became of its job', async () => {
    const shown = makeResult({ freedBytes: 10, quarantinedBytes: 1024, deletedFiles: 3, rollbackId: 'job-a', rollbackReady: true });
    const restoring = await loaded(fakeApi());
    restoring.store.dispatch({ type: 'outcome/cleaned', result: shown });
    expect(view(restoring).hasCompletedClean).toBe(true);
    await restoring.restore('job-a');
    expect(view(restoring).lastClean).toEqual(shown);
    expect(restoring.state.outcome.afterwards).toEqual([{ jobId: 'job-a', kind: 'restored' }]);
    // The files are back: the ready view no longer says the system was cleaned.
    expect(view(restoring).hasCompletedClean).toBe(false);

    const page = await loaded(fakeApi({ PurgeQuarantine: async () => makeResult({ freedBytes: 1024 }) }));
    page.store.dispatch({ type: 'outcome/cleaned', result: shown });
    await page.purge('job-a');
    expect(view(page).lastClean).toEqual(shown);
    expect(page.state.outcome.afterwards).toEqual([{ jobId: 'job-a', kind: 'purged', freedBytes: 1024 }]);
    expect(view(page).toasts.at(-1)).toMatchObject({ title: 'Karantina temizlendi', description: '1,0 KB alan açıldı.' });
  });
});
