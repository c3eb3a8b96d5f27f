import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CleanerApi, ScanReport } from '../../src/types';
import { analysed, deferred, fakeApi, inventory, loaded, memoryStorage, rules, scanReport, view } from './harness';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('analysis', () => {
  it('drops results that arrive after a cancel', async () => {
    const late = deferred<ScanReport>();
    const api = fakeApi({ Analyze: () => late.promise });
    const page = await loaded(api);
    const run = page.analyze();
    await vi.advanceTimersByTimeAsync(300);
    expect(view(page).scanPhase).toBe('scanning');
    await page.cancelAnalysis();
    expect(view(page)).toMatchObject({ busy: false, scanPhase: 'idle', statusLine: 'Analiz kullanıcı tarafından iptal edildi' });
    late.resolve(scanReport);
    await vi.advanceTimersByTimeAsync(3000);
    await run;
    expect(view(page)).toMatchObject({ scan: null, appDataInventory: null, scanPhase: 'idle', busy: false, progress: null });
    expect(api.calls).toContain('CancelAnalysis');
    expect(view(page).toasts.map((toast) => toast.title)).toEqual(['Analiz iptal edildi']);
  });

  it('a newer analysis wins over an older one still running', async () => {
    const first = deferred<ScanReport>();
    let calls = 0;
    const second: ScanReport = { ...scanReport, totalBytes: 99 };
    const page = await loaded(fakeApi({ Analyze: () => (++calls === 1 ? first.promise : Promise.resolve(second)) }));
    const older = page.analyze();
    await vi.advanceTimersByTimeAsync(100);
    const newer = page.analyze();
    await vi.advanceTimersByTimeAsync(2000);
    await newer;
    first.resolve(scanReport);
    await vi.advanceTimersByTimeAsync(2000);
    await older;
    expect(view(page).scan?.totalBytes).toBe(99);
    expect(view(page).scanPhase).toBe('complete');
  });

  it('waits at least 1800 ms before showing results', async () => {
    const page = await loaded(fakeApi());
    const run = page.analyze();
    await vi.advanceTimersByTimeAsync(1700);
    expect(view(page).scanPhase).toBe('scanning');
    await vi.advanceTimersByTimeAsync(200);
    await run;
    expect(view(page).scanPhase).toBe('complete');
    expect(view(page).progress).toBeNull();
  });

  it('is refused without rules and without AppData', async () => {
    const api = fakeApi();
    const page = await loaded(api, memoryStorage({ 'zenvora-cleaner-lite-scan-mode': 'custom', 'zenvora-cleaner-include-appdata': 'false' }));
    for (const rule of rules) if (view(page).selectedRuleKeys.has(rule.key)) page.toggleRule(rule.key);
    await page.analyze();
    expect(view(page)).toMatchObject({ scanPhase: 'error', statusLine: 'Hedef seçilmedi' });
    expect(view(page).toasts.at(-1)?.title).toBe('Analiz için en az bir hedef seçin.');
    expect(api.calls).not.toContain('BeginAnalysis');
  });

  it('with AppData and no rules runs only the inventory and preselects the recommended items', async () => {
    const api = fakeApi();
    const page = await loaded(api);
    page.setScopeSelected('system', false);
    page.setScopeSelected('browser', false);
    page.setScopeSelected('developer', false);
    expect(view(page).selectedRuleKeys.size).toBe(0);
    expect(view(page).includeAppData).toBe(true);
    await analysed(page);
    expect(api.calls).not.toContain('Analyze');
    expect(api.calls).toContain('AnalyzeAppDataInventory');
    expect([...view(page).selectedAppDataItems]).toEqual(['i1', 'i2']);
    expect(view(page).toasts.at(-1)).toMatchObject({ tone: 'success', title: 'Analiz tamamlandı', description: '2 kaldırılmış/eskimiş AppData adayı bulundu.' });
  });

  it('reports both parts in the success toast', async () => {
    const page = await loaded(fakeApi());
    await analysed(page);
    expect(view(page).toasts.at(-1)?.description).toBe('2,0 KB alan ve 3 dosya; 2 kaldırılmış/eskimiş AppData adayı bulundu.');
    expect(view(page).statusLine).toBe('Analiz tamamlandı');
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
    const page = await loaded(fakeApi(overrides as Partial<CleanerApi>));
    await analysed(page);
    expect(view(page).scanPhase).toBe('complete');
    expect(view(page).analysisWarnings).toEqual(warnings);
    expect(view(page).statusLine).toBe('Analiz uyarılarla tamamlandı');
    expect(view(page).toasts.at(-1)).toMatchObject({ tone: 'warning', title });
  });

  it('fails with the rule error first when both parts fail', async () => {
    const page = await loaded(
      fakeApi({
        Analyze: async () => { throw new Error('kural hatası'); },
        AnalyzeAppDataInventory: async () => { throw new Error('envanter hatası'); },
      }),
    );
    await analysed(page);
    expect(view(page)).toMatchObject({ scanPhase: 'error', progress: null, analysisWarnings: ['kural hatası'], statusLine: 'Analiz başarısız', busy: false });
    expect(view(page).toasts.at(-1)).toMatchObject({ tone: 'error', title: 'Analiz çalıştırılamadı', description: 'kural hatası' });
  });
});
