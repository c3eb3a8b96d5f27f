import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { QuarantineInventory } from '../../src/types';
import { makeResult } from './fixtures';
import { fakeApi, loaded, view } from './harness';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('quarantine', () => {
  const jobs: QuarantineInventory = {
    jobs: ['job-a', 'job-b', 'job-c'].map((id) => ({ id, createdAt: '', totalBytes: 100, totalFiles: 1, entryCount: 1, targetNames: [] })),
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
