import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CleanerApi, CleanRequest } from '../../src/types';
import { makeAction, makePlan, makeResult } from './fixtures';
import { analysed, fakeApi, loaded, view } from './harness';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('two-stage clean', () => {
  async function planned(api: CleanerApi) {
    const page = await loaded(api);
    await analysed(page);
    await page.planClean();
    return page;
  }

  it('plans, re-plans and cleans stage by stage, user stage first', async () => {
    const requests: Array<[string, CleanRequest]> = [];
    const api = fakeApi({
      PlanClean: async (request) => {
        requests.push(['PlanClean', request]);
        return makePlan(request.ruleKeys.map((key) => makeAction(key, { requiresAdmin: key === 'windows_update' })));
      },
      Clean: async (request) => {
        requests.push(['Clean', request]);
        return request.quarantine
          ? makeResult({ quarantinedBytes: 7, rollbackId: 'job-1', rollbackReady: true })
          : makeResult({ freedBytes: 5, failed: 1, ok: false, partial: true, warnings: ['kilitli'] });
      },
    });
    const page = await planned(api);
    expect(view(page).cleanConfirmOpen).toBe(true);
    expect(view(page).workflow?.stages.map((stage) => stage.kind)).toEqual(['user', 'admin']);
    expect(view(page).statusLine).toBe('İki aşamalı temizlik planı hazır');

    const run = page.runClean();
    await vi.advanceTimersByTimeAsync(10);
    await run;
    const cleans = requests.filter(([name]) => name === 'Clean').map(([, request]) => request);
    expect(cleans.map((request) => [request.ruleKeys, request.quarantine])).toEqual([
      [['user_temp', 'edge_cache', 'npm_cache'], true],
      [['windows_update'], false],
    ]);
    expect(cleans.every((request) => request.planId.startsWith('plan-'))).toBe(true);
    expect(view(page).lastClean).toMatchObject({ freedBytes: 5, quarantinedBytes: 7, ok: false, partial: true, rollbackId: 'job-1' });
    expect(view(page)).toMatchObject({ busy: false, workflow: null, hasCompletedClean: true, cleanProgress: 100, statusLine: 'Temizlik kısmen tamamlandı', scan: null });
    expect(view(page).toasts.at(-1)).toMatchObject({ title: 'Temizlik kısmen tamamlandı', description: 'kilitli' });
  });

  it('stops a stage whose targets changed after the preview and keeps the earlier results', async () => {
    let adminPlans = 0;
    const api = fakeApi({
      PlanClean: async (request) => {
        const admin = request.ruleKeys.includes('windows_update');
        if (admin) adminPlans++;
        const path = admin && adminPlans > 1 ? 'C:\\moved' : undefined;
        return makePlan(request.ruleKeys.map((key) => makeAction(key, path ? { path } : {})));
      },
      Clean: async () => makeResult({ quarantinedBytes: 7, rollbackId: 'job-1', rollbackReady: true }),
    });
    const page = await planned(api);
    const run = page.runClean();
    await vi.advanceTimersByTimeAsync(10);
    await run;
    const message = 'Yönetici temizliği tamamlanamadı: Yönetici temizliği hedefleri önizlemeden sonra değişti; planı yeniden gözden geçirin.';
    expect(api.calls.filter((name) => name === 'Clean')).toHaveLength(1);
    expect(view(page).lastClean).toMatchObject({ ok: false, partial: true, failed: 1, quarantinedBytes: 7, rollbackId: 'job-1' });
    expect(view(page).lastClean?.warnings).toEqual([message]);
    expect(view(page).statusLine).toBe('Temizlik kısmen tamamlandı');
    expect(view(page).toasts.at(-1)).toMatchObject({ tone: 'warning', title: 'Temizlik kısmen tamamlandı', description: message });
    expect(view(page).cleanProgress).toBe(50);
  });

  it('a first stage that fails leaves no result', async () => {
    const page = await planned(fakeApi({ Clean: async () => { throw new Error('plan süresi doldu'); } }));
    const run = page.runClean();
    await vi.advanceTimersByTimeAsync(10);
    await run;
    expect(view(page).lastClean).toBeNull();
    expect(view(page).statusLine).toBe('Temizlik başarısız');
    expect(view(page).toasts.at(-1)).toMatchObject({
      tone: 'error',
      title: 'Temizlik çalıştırılamadı',
      description: 'Kullanıcı temizliği tamamlanamadı: plan süresi doldu',
    });
  });

  it('needs a completed analysis first', async () => {
    const api = fakeApi();
    const page = await loaded(api);
    await page.planClean();
    expect(view(page).toasts.at(-1)?.title).toBe('Temizlikten önce güncel bir tarama çalıştırın.');
    expect(api.calls).not.toContain('PlanClean');
  });
});
