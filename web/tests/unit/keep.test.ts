import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { comparablePath, isWithin, keepingEntry, sameEntry } from '../../src/logic/keep';
import { settingsKey } from '../../src/state/features/keep';
import type { KeepEntry, SettingsView } from '../../src/types';
import { analysed, fakeApi, loaded, serviceSettings, view } from './harness';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('keep list paths', () => {
  it('compares as Windows does and covers what lies below a folder', () => {
    const cases: Array<[path: string, folder: string, within: boolean]> = [
      ['C:\\Users\\A\\Temp\\x', 'C:\\Users\\A\\Temp', true],
      ['c:/users/a/TEMP', 'C:\\Users\\A\\Temp\\', true],
      ['C:\\Users\\A\\Temp2', 'C:\\Users\\A\\Temp', false],
      ['C:\\Users\\A', 'C:\\Users\\A\\Temp', false],
      ['D:\\x', 'C:\\', false],
      ['C:\\x\\y', 'C:\\', true],
      ['\\\\host\\share\\a', '\\\\HOST\\share', true],
    ];
    for (const [path, folder, within] of cases) expect(isWithin(path, folder), `${path} in ${folder}`).toBe(within);
    expect(comparablePath('C:\\a\\\\b//')).toBe('c:\\a\\b');
  });

  it('names the entry that keeps a row, by its folder or its rule', () => {
    const entries: KeepEntry[] = [
      { kind: 'folder', value: 'C:\\Users\\A\\AppData\\Local\\Temp' },
      { kind: 'rule', value: 'recycle_bin' },
      { kind: 'files', value: '*.log' },
    ];
    expect(keepingEntry(entries, 'c:\\users\\a\\appdata\\local\\temp', 'user_temp')).toBe(entries[0]);
    expect(keepingEntry(entries, 'Tüm sürücüler', 'recycle_bin')).toBe(entries[1]);
    // A pattern keeps files, never a whole row.
    expect(keepingEntry(entries, 'C:\\logs', 'x')).toBeUndefined();
    expect(sameEntry({ kind: 'files', value: '*.PSD' }, { kind: 'files', value: '*.psd' })).toBe(true);
    expect(sameEntry({ kind: 'rule', value: 'a' }, { kind: 'folder', value: 'a' })).toBe(false);
  });
});

describe('keep list workflows', () => {
  it('keeps what the service stored and shows its refusal as it worded it', async () => {
    const stored: SettingsView = serviceSettings({ keep: [{ kind: 'folder', value: 'C:\\P' }] });
    const api = fakeApi({
      AddKeepEntry: async (entry) => {
        if (entry.value === 'P') throw new Error('korunacak klasör tam bir Windows yolu olmalı (örneğin C:\\Users\\Ad\\Projeler): P');
        return stored;
      },
    });
    const page = await loaded(api);
    const refused = await page.addKeepEntry({ kind: 'folder', value: 'P' });
    expect(refused).toBe('korunacak klasör tam bir Windows yolu olmalı (örneğin C:\\Users\\Ad\\Projeler): P');
    // The form shows the refusal beside its field; no toast repeats it.
    expect(view(page).toasts).toHaveLength(0);
    expect(page.queryClient.getQueryData(settingsKey)).toBeUndefined();

    expect(await page.addKeepEntry({ kind: 'folder', value: 'C:\\P' })).toBeUndefined();
    expect(page.queryClient.getQueryData(settingsKey)).toEqual(stored);
    expect(view(page).toasts.at(-1)).toMatchObject({ tone: 'success', title: 'Koruma listesine eklendi' });
  });

  it('one click on a row closes the details and analyses the same choice again', async () => {
    const api = fakeApi();
    const page = await loaded(api);
    await analysed(page);
    page.openDialog('details');
    const before = api.calls.filter((name) => name === 'Analyze').length;
    const click = page.keepFromRow({ kind: 'folder', value: 'C:\\t' });
    await vi.advanceTimersByTimeAsync(2000);
    await click;
    expect(api.calls.filter((name) => name === 'Analyze').length).toBe(before + 1);
    expect(api.calls.indexOf('AddKeepEntry')).toBeLessThan(api.calls.lastIndexOf('Analyze'));
    expect(page.state.dialogs.details).toBe(false);
    expect(view(page).scanPhase).toBe('complete');
  });

  it('a refused row click leaves the analysis and the details as they were', async () => {
    const api = fakeApi({ AddKeepEntry: async () => Promise.reject(new Error('ayarlar kaydedilemedi: disk dolu')) });
    const page = await loaded(api);
    await analysed(page);
    page.openDialog('details');
    await page.keepFromRow({ kind: 'folder', value: 'C:\\t' });
    expect(page.state.dialogs.details).toBe(true);
    expect(api.calls.filter((name) => name === 'Analyze')).toHaveLength(1);
    expect(view(page).toasts.at(-1)).toMatchObject({ tone: 'error', description: 'ayarlar kaydedilemedi: disk dolu' });
  });
});
