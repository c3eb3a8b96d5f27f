import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CleanerApi, CleanRequest, CleanResult } from '../../src/types';
import { homeView } from '../../src/state/page';
import { makeAction, makeAppDataPlan, makePlan, makeResult } from './fixtures';
import { analysed, deferred, fakeApi, inventory, loaded, view } from './harness';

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
    // The preselected AppData items are planned with the rules and run after them.
    expect(view(page).workflow?.appData?.request.itemIds).toEqual(['i1', 'i2']);
    expect(view(page).statusLine).toBe('3 aşamalı temizlik planı hazır');

    const run = page.runClean();
    await vi.advanceTimersByTimeAsync(10);
    await run;
    const cleans = requests.filter(([name]) => name === 'Clean').map(([, request]) => request);
    expect(cleans.map((request) => [request.ruleKeys, request.quarantine])).toEqual([
      [['user_temp', 'edge_cache', 'npm_cache'], true],
      [['windows_update'], false],
    ]);
    expect(cleans.every((request) => request.planId.startsWith('plan-'))).toBe(true);
    expect(api.calls.filter((name) => name === 'Clean' || name === 'CleanAppData')).toEqual(['Clean', 'Clean', 'CleanAppData']);
    expect(view(page).lastClean).toMatchObject({ freedBytes: 5, quarantinedBytes: 7, ok: false, partial: true, rollbackId: 'job-1' });
    // A partial clean does not let the ready view say the system is clean.
    expect(view(page)).toMatchObject({ busy: false, workflow: null, hasCompletedClean: false, progress: null, statusLine: 'Temizlik kısmen tamamlandı', scan: null });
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
    expect(api.calls).not.toContain('CleanAppData');
  });

  it('a first stage that fails is shown as a failed result with its reason', async () => {
    const page = await planned(fakeApi({ Clean: async () => { throw new Error('plan süresi doldu'); } }));
    const run = page.runClean();
    await vi.advanceTimersByTimeAsync(10);
    await run;
    expect(view(page).lastClean).toMatchObject({
      ok: false,
      failed: 1,
      deletedFiles: 0,
      freedBytes: 0,
      quarantinedBytes: 0,
      warnings: ['Kullanıcı temizliği tamamlanamadı: plan süresi doldu'],
    });
    expect(homeView(page.state)).toBe('done');
    expect(view(page).hasCompletedClean).toBe(false);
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

  it('leaves a folder the rule scan measured to its rule', async () => {
    const withRuleFolder = {
      ...inventory,
      items: [...(inventory.items ?? []), { ...inventory.items![0], id: 'temp-again', path: 'C:\\t' }],
    };
    const page = await planned(fakeApi({ AnalyzeAppDataInventory: async () => withRuleFolder }));
    expect(view(page).selectedAppDataItems.has('temp-again')).toBe(false);
    expect(view(page).workflow?.appData?.request.itemIds).toEqual(['i1', 'i2']);
  });

  it('opens no confirmation when the plans hold nothing to do', async () => {
    const api = fakeApi({
      PlanClean: async () => makePlan([]),
      PlanAppDataCleanup: async (request) => ({ ...makeAppDataPlan(request), actions: [], totalBytes: 0, totalFiles: 0 }),
    });
    const page = await planned(api);
    expect(view(page).cleanConfirmOpen).toBe(false);
    expect(view(page).toasts.at(-1)).toMatchObject({ tone: 'info', title: 'Temizlenecek dosya kalmadı' });
    expect(page.state.clean.phase).toBe('idle');
  });

  it('cleans the chosen AppData items alone when no rule is selected', async () => {
    const page = await loaded(fakeApi());
    page.setScopeSelected('system', false);
    page.setScopeSelected('browser', false);
    page.setScopeSelected('developer', false);
    page.setScopeSelected('applications', false);
    const api = page.api as ReturnType<typeof fakeApi>;
    await analysed(page);
    await page.planClean();
    expect(view(page).workflow?.stages).toEqual([]);
    expect(view(page).workflow?.appData?.request.itemIds).toEqual(['i1', 'i2']);
    const run = page.runClean();
    await vi.advanceTimersByTimeAsync(10);
    await run;
    expect(api.calls.filter((name) => name.startsWith('Clean'))).toEqual(['CleanAppData']);
  });

  it('does not clean AppData items whose plan changed since the preview', async () => {
    let plans = 0;
    const api = fakeApi({
      PlanAppDataCleanup: async (request) => {
        plans++;
        return plans === 1 ? makeAppDataPlan(request) : makeAppDataPlan({ ...request, itemIds: ['leftover-new'] });
      },
    });
    const page = await planned(api);
    const run = page.runClean();
    await vi.advanceTimersByTimeAsync(10);
    await run;
    expect(api.calls).not.toContain('CleanAppData');
    expect(view(page).lastClean?.warnings).toContain(
      'Uygulama verisi temizliği tamamlanamadı: Uygulama verisi temizliği hedefleri önizlemeden sonra değişti; planı yeniden gözden geçirin.',
    );
  });

  it('a stop ends the running stage through the service and starts no further stage', async () => {
    const first = deferred<CleanResult>();
    const api = fakeApi({ Clean: () => first.promise });
    const page = await planned(api);
    const run = page.runClean();
    await vi.advanceTimersByTimeAsync(10);
    await page.cancelClean();
    expect(api.calls).toContain('CancelClean');
    expect(page.state.clean).toMatchObject({ phase: 'running', stopping: true });
    // The service ends the stage between two files and says what it left.
    first.resolve(makeResult({ quarantinedBytes: 7, ok: false, partial: true, warnings: ['Temizlik kullanıcı isteğiyle durduruldu; 1 hedef işlenmedi.'] }));
    await vi.advanceTimersByTimeAsync(10);
    await run;
    expect(api.calls.filter((name) => name === 'Clean' || name === 'CleanAppData')).toEqual(['Clean']);
    expect(view(page).lastClean?.warnings).toEqual([
      'Temizlik kullanıcı isteğiyle durduruldu; 1 hedef işlenmedi.',
      'Temizlik durdurulduğu için 2 aşama çalıştırılmadı.',
    ]);
    expect(view(page).lastClean).toMatchObject({ ok: false, partial: true, quarantinedBytes: 7 });
  });

  it('a stop asked when no clean runs asks nothing', async () => {
    const api = fakeApi();
    const page = await planned(api);
    await page.cancelClean();
    expect(api.calls).not.toContain('CancelClean');
  });
});
