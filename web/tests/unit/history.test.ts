import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { QuarantineInventory } from '../../src/types';
import { makeHistoryRow } from './fixtures';
import { emptyQuarantine, fakeApi, loaded, view } from './harness';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('clearing the history', () => {
  const jobs: QuarantineInventory = {
    jobs: ['job-a', 'job-b', 'job-c'].map((id) => ({ id, createdAt: '', totalBytes: 100, totalFiles: 1, entryCount: 1, targetNames: [], orphan: false })),
    totalBytes: 300,
    warnings: [],
  };

  it('clearing the history with quarantine purges the jobs first, in one confirmed action', async () => {
    const api = fakeApi({
      GetQuarantineJobs: async () => (api.calls.includes('PurgeQuarantine') ? emptyQuarantine : jobs),
      GetCleanHistory: async () => [makeHistoryRow(1, { freedBytes: 1 })],
    });
    const page = await loaded(api);
    page.requestClearHistory();
    expect(view(page).dialogs.confirm).toMatchObject({ kind: 'clearHistoryWithQuarantine', description: '300 B karantina verisi ve tüm temizlik geçmişi kalıcı olarak silinecek.' });
    await page.confirm();
    const order = api.calls.filter((name) => name === 'PurgeQuarantine' || name === 'ClearCleanHistory');
    expect(order).toEqual(['PurgeQuarantine', 'PurgeQuarantine', 'PurgeQuarantine', 'ClearCleanHistory']);
    expect(view(page).toasts.at(-1)).toMatchObject({ tone: 'success', title: 'Karantina ve temizlik geçmişi tamamen temizlendi' });
    expect(view(page).dialogs.confirm).toBeNull();
  });

  it('an empty history needs no confirmation', async () => {
    const page = await loaded(fakeApi());
    page.requestClearHistory();
    expect(view(page).dialogs.confirm).toBeNull();
    expect(view(page).toasts.at(-1)?.title).toBe('Silinecek temizlik geçmişi yok.');
  });
});
