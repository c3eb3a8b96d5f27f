import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PageSession, toastMs } from '../../src/state/session';
import { homeView } from '../../src/state/page';
import type { CleanResult } from '../../src/types';
import { makeResult } from './fixtures';
import { analysed, deferred, fakeApi, loaded, memoryStorage, rules, view } from './harness';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('settings and first load', () => {
  it.each([
    [{}, { theme: 'zeon', scanMode: 'recommended', includeAppData: true }],
    [{ 'zenvora-cleaner-theme': 'light', 'zenvora-cleaner-lite-scan-mode': 'custom', 'zenvora-cleaner-include-appdata': 'false' }, { theme: 'light', scanMode: 'custom', includeAppData: false }],
    [{ 'zenvora-cleaner-theme': 'neon', 'zenvora-cleaner-lite-scan-mode': 'fast', 'zenvora-cleaner-include-appdata': 'no' }, { theme: 'zeon', scanMode: 'recommended', includeAppData: true }],
  ])('reads %o', (stored, expected) => {
    const page = new PageSession(fakeApi(), memoryStorage(stored));
    expect({ theme: view(page).theme, scanMode: view(page).scanMode, includeAppData: view(page).includeAppData }).toEqual(expected);
  });

  it.each([
    ['recommended', 'true', ['user_temp', 'edge_cache', 'npm_cache', 'windows_update'], true],
    ['quick', 'true', ['user_temp', 'edge_cache', 'windows_update'], false],
    ['custom', 'false', ['user_temp', 'edge_cache', 'npm_cache', 'windows_update'], false],
  ])('first load in %s mode selects the safe rules', async (mode, stored, keys, includeAppData) => {
    const page = await loaded(fakeApi(), memoryStorage({ 'zenvora-cleaner-lite-scan-mode': mode, 'zenvora-cleaner-include-appdata': stored }));
    expect([...view(page).selectedRuleKeys]).toEqual(keys);
    expect(view(page).includeAppData).toBe(includeAppData);
  });

  it('later loads only drop keys that left the rule list', async () => {
    let catalog = rules;
    const api = fakeApi({ GetDashboard: async () => ({ rules: catalog, stats: { totalFreedBytes: 0, totalRuns: 0, startupCount: 0 }, warnings: null }) });
    const page = await loaded(api);
    page.toggleRule('teams_cache');
    catalog = rules.filter((rule) => rule.key !== 'edge_cache');
    await page.load();
    expect([...view(page).selectedRuleKeys].sort()).toEqual(['npm_cache', 'teams_cache', 'user_temp', 'windows_update']);
  });

  it('writes changed settings back', async () => {
    const storage = memoryStorage();
    const page = await loaded(fakeApi(), storage);
    page.setTheme('light');
    page.setScanMode('quick');
    expect(storage.values.get('zenvora-cleaner-theme')).toBe('light');
    expect(storage.values.get('zenvora-cleaner-lite-scan-mode')).toBe('quick');
    expect(storage.values.get('zenvora-cleaner-include-appdata')).toBe('false');
  });

  it('a warning of the dashboard is shown as it came, once per answer that carries it', async () => {
    const notice = 'Temizlik geçmişi dosyası bozuktu; kenara alındı (cleaner.db.damaged-20250314-090000) ve yeni bir geçmiş başlatıldı.';
    let warnings: string[] | null = [notice];
    const api = fakeApi({
      GetDashboard: async () => {
        const answer = { rules, stats: { totalFreedBytes: 0, totalRuns: 0, startupCount: 0 }, warnings };
        warnings = null;
        return answer;
      },
    });
    const page = await loaded(api);
    await page.load();
    expect(view(page).toasts.filter((toast) => toast.tone === 'warning').map((toast) => toast.title)).toEqual([notice]);
    expect(view(page).statusLine).toBe('Sistem hazır');
  });

  it('a notice leaves after its time unless its technical detail was opened; closing it still works', async () => {
    const page = await loaded(fakeApi());
    page.notify('warning', { title: 'Bir', description: 'C:\\Temp: Access is denied.' });
    page.notify('warning', { title: 'İki', description: 'C:\\Temp: Access is denied.' });
    const [first, second] = view(page).toasts;
    page.holdToast(second.id);
    await vi.advanceTimersByTimeAsync(toastMs + 10);
    expect(view(page).toasts.map((toast) => toast.title)).toEqual(['İki']);
    page.dismissToast(second.id);
    expect(view(page).toasts).toEqual([]);
    expect(first.title).toBe('Bir');
  });

  it('a failed load says so', async () => {
    const page = await loaded(fakeApi({ GetCleanHistory: async () => { throw new Error('bağlantı yok'); } }));
    expect(view(page).statusLine).toBe('Bağlantı hatası');
    expect(view(page).toasts.at(-1)).toMatchObject({ tone: 'error', title: 'Bilgiler yüklenemedi', description: 'bağlantı yok' });
  });
});

describe('the way back from a result and an analysis', () => {
  async function cleaned() {
    const page = await loaded(fakeApi());
    await analysed(page);
    await page.planClean();
    const run = page.runClean();
    await vi.advanceTimersByTimeAsync(10);
    await run;
    expect(homeView(page.state)).toBe('done');
    return page;
  }

  it('"Yeni Tarama" on the result analyses the same choice again', async () => {
    const page = await cleaned();
    const keys = [...view(page).selectedRuleKeys];
    const run = page.newScan();
    expect(homeView(page.state)).toBe('scanning');
    await vi.advanceTimersByTimeAsync(2000);
    await run;
    expect(homeView(page.state)).toBe('complete');
    expect([...view(page).selectedRuleKeys]).toEqual(keys);
    expect(view(page).lastClean).toBeNull();
  });

  it('"Kapsamı Değiştir" leaves the analysis for the ready view with the targets shown and the selection kept', async () => {
    const page = await loaded(fakeApi());
    await analysed(page);
    const keys = [...view(page).selectedRuleKeys];
    page.changeScope();
    expect(homeView(page.state)).toBe('ready');
    expect(view(page).scanMode).toBe('custom');
    expect([...view(page).selectedRuleKeys]).toEqual(keys);
  });

  it('"Yenile" reads the lists again and leaves a shown result, but never a running clean', async () => {
    const page = await cleaned();
    const api = page.api as ReturnType<typeof fakeApi>;
    const loads = api.calls.filter((name) => name === 'GetDashboard').length;
    await page.refresh();
    expect(homeView(page.state)).toBe('ready');
    expect(api.calls.filter((name) => name === 'GetDashboard').length).toBe(loads + 1);

    const held = deferred<CleanResult>();
    const running = await loaded(fakeApi({ Clean: () => held.promise }));
    await analysed(running);
    await running.planClean();
    const run = running.runClean();
    await vi.advanceTimersByTimeAsync(10);
    await running.refresh();
    expect(homeView(running.state)).toBe('cleaning');
    held.resolve(makeResult());
    await vi.advanceTimersByTimeAsync(10);
    await run;
  });
});
