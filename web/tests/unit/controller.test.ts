import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Controller } from '../../src/state/controller';
import type { AppDataInventoryReport, CleanerApi, CleanRequest, QuarantineInventory, ScanReport } from '../../src/types';
import { makeAction, makePlan, makeResult, makeRule } from './fixtures';

const rules = [
  makeRule('user_temp'),
  makeRule('edge_cache', { category: 'Tarayıcı' }),
  makeRule('npm_cache', { category: 'Geliştirici' }),
  makeRule('teams_cache', { category: 'Uygulama', defaultSafe: false }),
  makeRule('windows_update', { requiresAdmin: true, reversible: false }),
];

const scanReport: ScanReport = {
  items: [{ ruleKey: 'user_temp', name: 'user_temp', category: 'Sistem', path: 'C:\\t', sizeBytes: 2048, fileCount: 3, risk: 1, riskLabel: 'Düşük', isCritical: false }],
  totalBytes: 2048,
  totalFiles: 3,
  startedAt: '',
  finishedAt: '',
  warnings: [],
};

const inventory: AppDataInventoryReport = {
  id: 'appdata-inventory-1',
  items: [
    { id: 'i1', classification: 'safe_cache', selectable: true },
    { id: 'i2', classification: 'removed_app_data', selectable: true },
    { id: 'i3', classification: 'review', selectable: true },
    { id: 'i4', classification: 'safe_cache', selectable: false },
  ].map((item) => ({
    name: item.id, path: '', scope: 'Local', sizeBytes: 10, fileCount: 1, lastModified: '', ageDays: 0, confidence: 90,
    matchedSoftware: [], reasons: [], warnings: [], scanComplete: true, deletionAllowed: true, recommendedAction: '', ...item,
  })),
  installedEvidenceCount: 0, desktopEvidenceCount: 0, packagedEvidenceCount: 0, totalBytes: 40, reviewBytes: 10,
  safeCacheBytes: 20, actionableBytes: 30, safeCacheCount: 2, leftoverCount: 2, startedAt: '', finishedAt: '', warnings: [],
};

const emptyQuarantine: QuarantineInventory = { jobs: [], totalBytes: 0, warnings: [] };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function fakeApi(overrides: Partial<CleanerApi> = {}): CleanerApi & { calls: string[] } {
  const calls: string[] = [];
  const api: CleanerApi = {
    GetDashboard: async () => ({ rules, stats: { totalFreedBytes: 0, totalRuns: 0, startupCount: 0 } }),
    GetCleanHistory: async () => [],
    GetQuarantineJobs: async () => emptyQuarantine,
    BeginAnalysis: async () => undefined,
    Analyze: async () => scanReport,
    CancelAnalysis: async () => undefined,
    AnalyzeAppDataInventory: async () => inventory,
    PlanClean: async (request) => makePlan(request.ruleKeys.map((key) => makeAction(key))),
    Clean: async () => makeResult({ freedBytes: 10 }),
    RestoreQuarantine: async () => makeResult(),
    PurgeQuarantine: async () => makeResult(),
    ClearCleanHistory: async () => undefined,
    PlanAppDataCleanup: async () => { throw new Error('unused'); },
    CleanAppData: async () => makeResult(),
    ...overrides,
  };
  // Record every call by name so a test can check order and presence.
  const recorded = Object.fromEntries(
    Object.entries(api).map(([name, fn]) => [name, (...args: unknown[]) => { calls.push(name); return (fn as (...a: unknown[]) => unknown)(...args); }]),
  ) as unknown as CleanerApi;
  return Object.assign(recorded, { calls });
}

function memoryStorage(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  return { getItem: (key: string) => values.get(key) ?? null, setItem: (key: string, value: string) => void values.set(key, value), values };
}

async function loaded(api: CleanerApi, storage = memoryStorage()) {
  const controller = new Controller(api, storage);
  await controller.load();
  return controller;
}

/** Runs an analysis to its end, including the minimum display time. */
async function analysed(controller: Controller) {
  const run = controller.analyze();
  await vi.advanceTimersByTimeAsync(2000);
  await run;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('settings and first load', () => {
  it.each([
    [{}, { theme: 'zeon', scanMode: 'recommended', includeAppData: true }],
    [{ 'zenvora-cleaner-theme': 'light', 'zenvora-cleaner-lite-scan-mode': 'custom', 'zenvora-cleaner-include-appdata': 'false' }, { theme: 'light', scanMode: 'custom', includeAppData: false }],
    [{ 'zenvora-cleaner-theme': 'neon', 'zenvora-cleaner-lite-scan-mode': 'fast', 'zenvora-cleaner-include-appdata': 'no' }, { theme: 'zeon', scanMode: 'recommended', includeAppData: true }],
  ])('reads %o', (stored, expected) => {
    const controller = new Controller(fakeApi(), memoryStorage(stored));
    expect({ theme: controller.state.theme, scanMode: controller.state.scanMode, includeAppData: controller.state.includeAppData }).toEqual(expected);
  });

  it.each([
    ['recommended', 'true', ['user_temp', 'edge_cache', 'npm_cache', 'windows_update'], true],
    ['quick', 'true', ['user_temp', 'edge_cache', 'windows_update'], false],
    ['custom', 'false', ['user_temp', 'edge_cache', 'npm_cache', 'windows_update'], false],
  ])('first load in %s mode selects the safe rules', async (mode, stored, keys, includeAppData) => {
    const controller = await loaded(fakeApi(), memoryStorage({ 'zenvora-cleaner-lite-scan-mode': mode, 'zenvora-cleaner-include-appdata': stored }));
    expect([...controller.state.selectedRuleKeys]).toEqual(keys);
    expect(controller.state.includeAppData).toBe(includeAppData);
  });

  it('later loads only drop keys that left the rule list', async () => {
    let catalog = rules;
    const api = fakeApi({ GetDashboard: async () => ({ rules: catalog, stats: { totalFreedBytes: 0, totalRuns: 0, startupCount: 0 } }) });
    const controller = await loaded(api);
    controller.toggleRule('teams_cache');
    catalog = rules.filter((rule) => rule.key !== 'edge_cache');
    await controller.load();
    expect([...controller.state.selectedRuleKeys].sort()).toEqual(['npm_cache', 'teams_cache', 'user_temp', 'windows_update']);
  });

  it('writes changed settings back', async () => {
    const storage = memoryStorage();
    const controller = await loaded(fakeApi(), storage);
    controller.setTheme('light');
    controller.setScanMode('quick');
    expect(storage.values.get('zenvora-cleaner-theme')).toBe('light');
    expect(storage.values.get('zenvora-cleaner-lite-scan-mode')).toBe('quick');
    expect(storage.values.get('zenvora-cleaner-include-appdata')).toBe('false');
  });

  it('a failed load says so', async () => {
    const controller = await loaded(fakeApi({ GetCleanHistory: async () => { throw new Error('bağlantı yok'); } }));
    expect(controller.state.statusLine).toBe('Bağlantı hatası');
    expect(controller.state.toasts.at(-1)).toMatchObject({ tone: 'error', title: 'Dashboard yüklenemedi', description: 'bağlantı yok' });
  });
});

describe('analysis', () => {
  it('drops results that arrive after a cancel', async () => {
    const late = deferred<ScanReport>();
    const api = fakeApi({ Analyze: () => late.promise });
    const controller = await loaded(api);
    const run = controller.analyze();
    await vi.advanceTimersByTimeAsync(300);
    expect(controller.state.scanPhase).toBe('scanning');
    await controller.cancelAnalysis();
    expect(controller.state).toMatchObject({ busy: false, scanPhase: 'idle', scanProgress: 0, statusLine: 'Analiz kullanıcı tarafından iptal edildi' });
    late.resolve(scanReport);
    await vi.advanceTimersByTimeAsync(3000);
    await run;
    expect(controller.state).toMatchObject({ scan: null, appDataInventory: null, scanPhase: 'idle', busy: false, scanProgress: 0 });
    expect(api.calls).toContain('CancelAnalysis');
    expect(controller.state.toasts.map((toast) => toast.title)).toEqual(['Analiz iptal edildi']);
  });

  it('a newer analysis wins over an older one still running', async () => {
    const first = deferred<ScanReport>();
    let calls = 0;
    const second: ScanReport = { ...scanReport, totalBytes: 99 };
    const controller = await loaded(fakeApi({ Analyze: () => (++calls === 1 ? first.promise : Promise.resolve(second)) }));
    const older = controller.analyze();
    await vi.advanceTimersByTimeAsync(100);
    const newer = controller.analyze();
    await vi.advanceTimersByTimeAsync(2000);
    await newer;
    first.resolve(scanReport);
    await vi.advanceTimersByTimeAsync(2000);
    await older;
    expect(controller.state.scan?.totalBytes).toBe(99);
    expect(controller.state.scanPhase).toBe('complete');
  });

  it('waits at least 1800 ms before showing results', async () => {
    const controller = await loaded(fakeApi());
    const run = controller.analyze();
    await vi.advanceTimersByTimeAsync(1700);
    expect(controller.state.scanPhase).toBe('scanning');
    await vi.advanceTimersByTimeAsync(200);
    await run;
    expect(controller.state.scanPhase).toBe('complete');
    expect(controller.state.scanProgress).toBe(100);
  });

  it('is refused without rules and without AppData', async () => {
    const api = fakeApi();
    const controller = await loaded(api, memoryStorage({ 'zenvora-cleaner-lite-scan-mode': 'custom', 'zenvora-cleaner-include-appdata': 'false' }));
    for (const rule of rules) if (controller.state.selectedRuleKeys.has(rule.key)) controller.toggleRule(rule.key);
    await controller.analyze();
    expect(controller.state).toMatchObject({ scanPhase: 'error', statusLine: 'Hedef seçilmedi' });
    expect(controller.state.toasts.at(-1)?.title).toBe('Analiz için en az bir hedef seçin.');
    expect(api.calls).not.toContain('BeginAnalysis');
  });

  it('with AppData and no rules runs only the inventory and preselects the recommended items', async () => {
    const api = fakeApi();
    const controller = await loaded(api);
    controller.setScopeSelected('system', false);
    controller.setScopeSelected('browser', false);
    controller.setScopeSelected('developer', false);
    expect(controller.state.selectedRuleKeys.size).toBe(0);
    expect(controller.state.includeAppData).toBe(true);
    await analysed(controller);
    expect(api.calls).not.toContain('Analyze');
    expect(api.calls).toContain('AnalyzeAppDataInventory');
    expect([...controller.state.selectedAppDataItems]).toEqual(['i1', 'i2']);
    expect(controller.state.toasts.at(-1)).toMatchObject({ tone: 'success', title: 'Analiz tamamlandı', description: '2 kaldırılmış/eskimiş AppData adayı bulundu.' });
  });

  it('reports both parts in the success toast', async () => {
    const controller = await loaded(fakeApi());
    await analysed(controller);
    expect(controller.state.toasts.at(-1)?.description).toBe('2.0 KB alan ve 3 dosya; 2 kaldırılmış/eskimiş AppData adayı bulundu.');
    expect(controller.state.statusLine).toBe('Analiz tamamlandı');
  });

  it.each([
    [
      'the rule analysis failed',
      { Analyze: async () => { throw new Error('erişim reddedildi'); } },
      'AppData analizi tamamlandı; seçili sistem hedefleri incelenemedi',
      ['Seçili sistem hedefleri incelenemedi: erişim reddedildi'],
    ],
    [
      'the inventory failed',
      { AnalyzeAppDataInventory: async () => { throw new Error('süre doldu'); } },
      'Ana analiz tamamlandı; AppData incelenemedi',
      ['AppData incelenemedi: süre doldu'],
    ],
    [
      'reports carry warnings',
      { Analyze: async () => ({ ...scanReport, warnings: ['a', 'b'] }), AnalyzeAppDataInventory: async () => ({ ...inventory, warnings: ['b'] }) },
      'Analiz uyarılarla tamamlandı',
      ['a', 'b'],
    ],
  ])('warns when %s', async (_name, overrides, title, warnings) => {
    const controller = await loaded(fakeApi(overrides as Partial<CleanerApi>));
    await analysed(controller);
    expect(controller.state.scanPhase).toBe('complete');
    expect(controller.state.analysisWarnings).toEqual(warnings);
    expect(controller.state.statusLine).toBe('Analiz uyarılarla tamamlandı');
    expect(controller.state.toasts.at(-1)).toMatchObject({ tone: 'warning', title });
  });

  it('fails with the rule error first when both parts fail', async () => {
    const controller = await loaded(
      fakeApi({
        Analyze: async () => { throw new Error('kural hatası'); },
        AnalyzeAppDataInventory: async () => { throw new Error('envanter hatası'); },
      }),
    );
    await analysed(controller);
    expect(controller.state).toMatchObject({ scanPhase: 'error', scanProgress: 0, analysisWarnings: ['kural hatası'], statusLine: 'Analiz başarısız', busy: false });
    expect(controller.state.toasts.at(-1)).toMatchObject({ tone: 'error', title: 'Analiz çalıştırılamadı', description: 'kural hatası' });
  });
});

describe('two-stage clean', () => {
  async function planned(api: CleanerApi) {
    const controller = await loaded(api);
    await analysed(controller);
    await controller.planClean();
    return controller;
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
    const controller = await planned(api);
    expect(controller.state.dialogs.cleanConfirm).toBe(true);
    expect(controller.state.workflow?.stages.map((stage) => stage.kind)).toEqual(['user', 'admin']);
    expect(controller.state.statusLine).toBe('İki aşamalı temizlik planı hazır');

    const run = controller.runClean();
    await vi.advanceTimersByTimeAsync(10);
    await run;
    const cleans = requests.filter(([name]) => name === 'Clean').map(([, request]) => request);
    expect(cleans.map((request) => [request.ruleKeys, request.quarantine])).toEqual([
      [['user_temp', 'edge_cache', 'npm_cache'], true],
      [['windows_update'], false],
    ]);
    expect(cleans.every((request) => request.planId.startsWith('plan-'))).toBe(true);
    expect(controller.state.lastClean).toMatchObject({ freedBytes: 5, quarantinedBytes: 7, ok: false, partial: true, rollbackId: 'job-1' });
    expect(controller.state).toMatchObject({ busy: false, workflow: null, hasCompletedClean: true, cleanProgress: 100, statusLine: 'Temizlik kısmen tamamlandı', scan: null });
    expect(controller.state.toasts.at(-1)).toMatchObject({ title: 'Temizlik kısmen tamamlandı', description: 'kilitli' });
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
    const controller = await planned(api);
    const run = controller.runClean();
    await vi.advanceTimersByTimeAsync(10);
    await run;
    const message = 'Yönetici temizliği tamamlanamadı: Yönetici temizliği hedefleri önizlemeden sonra değişti; planı yeniden gözden geçirin.';
    expect(api.calls.filter((name) => name === 'Clean')).toHaveLength(1);
    expect(controller.state.lastClean).toMatchObject({ ok: false, partial: true, failed: 1, quarantinedBytes: 7, rollbackId: 'job-1' });
    expect(controller.state.lastClean?.warnings).toEqual([message]);
    expect(controller.state.statusLine).toBe('Temizlik kısmen tamamlandı');
    expect(controller.state.toasts.at(-1)).toMatchObject({ tone: 'warning', title: 'Temizlik kısmen tamamlandı', description: message });
    expect(controller.state.cleanProgress).toBe(50);
  });

  it('a first stage that fails leaves no result', async () => {
    const controller = await planned(fakeApi({ Clean: async () => { throw new Error('plan süresi doldu'); } }));
    const run = controller.runClean();
    await vi.advanceTimersByTimeAsync(10);
    await run;
    expect(controller.state.lastClean).toBeNull();
    expect(controller.state.statusLine).toBe('Temizlik başarısız');
    expect(controller.state.toasts.at(-1)).toMatchObject({
      tone: 'error',
      title: 'Temizlik çalıştırılamadı',
      description: 'Kullanıcı temizliği tamamlanamadı: plan süresi doldu',
    });
  });

  it('needs a completed analysis first', async () => {
    const api = fakeApi();
    const controller = await loaded(api);
    await controller.planClean();
    expect(controller.state.toasts.at(-1)?.title).toBe('Temizlikten önce güncel bir tarama çalıştırın.');
    expect(api.calls).not.toContain('PlanClean');
  });
});

describe('quarantine and history', () => {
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
    const controller = await loaded(api);
    const loadsBefore = api.calls.filter((name) => name === 'GetDashboard').length;
    await controller.purgeAll();
    expect(api.calls.filter((name) => name === 'PurgeQuarantine')).toHaveLength(3);
    expect(api.calls.filter((name) => name === 'GetDashboard').length).toBe(loadsBefore + 1);
    expect(controller.state.toasts.at(-1)).toMatchObject({ tone: 'warning', title: 'Karantina kısmen temizlendi', description: '1 kayıt silinemedi.' });
    expect(controller.state.busy).toBe(false);
  });

  it('clearing the history with quarantine purges the jobs first, in one confirmed action', async () => {
    const api = fakeApi({
      GetQuarantineJobs: async () => (api.calls.includes('PurgeQuarantine') ? emptyQuarantine : jobs),
      GetCleanHistory: async () => [{ id: 1, cleanedAt: '', freedBytes: 1, quarantinedBytes: 0, deletedFiles: 1, failed: 0, rollbackId: '' }],
    });
    const controller = await loaded(api);
    controller.requestClearHistory();
    expect(controller.state.dialogs.confirm).toMatchObject({ kind: 'clearHistoryWithQuarantine', description: '300 B karantina verisi ve tüm temizlik geçmişi kalıcı olarak silinecek.' });
    await controller.confirm();
    const order = api.calls.filter((name) => name === 'PurgeQuarantine' || name === 'ClearCleanHistory');
    expect(order).toEqual(['PurgeQuarantine', 'PurgeQuarantine', 'PurgeQuarantine', 'ClearCleanHistory']);
    expect(controller.state.toasts.at(-1)).toMatchObject({ tone: 'success', title: 'Karantina ve temizlik geçmişi tamamen temizlendi' });
    expect(controller.state.dialogs.confirm).toBeNull();
  });

  it('an empty history needs no confirmation', async () => {
    const controller = await loaded(fakeApi());
    controller.requestClearHistory();
    expect(controller.state.dialogs.confirm).toBeNull();
    expect(controller.state.toasts.at(-1)?.title).toBe('Silinecek temizlik geçmişi yok.');
  });

  it('purging the shown clean’s job adds the freed space to it', async () => {
    const controller = await loaded(fakeApi({ PurgeQuarantine: async () => makeResult({ freedBytes: 1024 }) }));
    Object.assign(controller.state, { lastClean: makeResult({ freedBytes: 10, quarantinedBytes: 1024, rollbackId: 'job-a', rollbackReady: true }) });
    await controller.purge('job-a');
    expect(controller.state.lastClean).toMatchObject({ freedBytes: 1034, quarantinedBytes: 0, rollbackId: '', rollbackReady: false });
    expect(controller.state.toasts.at(-1)).toMatchObject({ title: 'Karantina temizlendi', description: '1.0 KB alan açıldı.' });
  });
});
