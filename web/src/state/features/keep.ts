import { queryOptions } from '@tanstack/react-query';
import { keepKindLabels } from '../../logic/keep';
import type { Note } from '../../messages';
import { list, type CleanerApi, type KeepEntry, type SettingsView } from '../../types';
import { errorText } from '../errorText';
import type { Workflow } from '../workflow';

// The keep list: what the service never cleans. The service stores it in its
// settings file and checks every entry; the page shows the list, sends the
// changes and shows the service's own error when one is refused.

export const settingsKey = ['settings'] as const;

/** The settings with every list an array and every number a number (a service of an earlier build lacks some). */
export function normalizedSettings(view: Partial<SettingsView>): SettingsView {
  return {
    keep: list(view.keep),
    warnings: list(view.warnings),
    quarantineRetentionDays: view.quarantineRetentionDays ?? 0,
    retentionNoticeAt: view.retentionNoticeAt ?? '',
    quarantineLowSpaceGigabytes: view.quarantineLowSpaceGigabytes ?? 0,
    categoryMinimumAges: list(view.categoryMinimumAges),
    ...(view.schedule ? { schedule: { ...view.schedule, ruleKeys: list(view.schedule.ruleKeys) } } : {}),
  };
}

export function settingsQuery(api: CleanerApi) {
  return queryOptions({
    queryKey: settingsKey,
    queryFn: async (): Promise<SettingsView> => normalizedSettings(await api.GetSettings()),
  });
}

export const keepNotes = {
  added: (entry: KeepEntry): Note => ({
    title: 'Koruma listesine eklendi',
    description: `${keepKindLabels[entry.kind]}: ${entry.value}. Analiz, plan ve temizlik bunu artık hiç temizlemez.`,
  }),
  addedFromRow: (entry: KeepEntry): Note => ({
    title: 'Koruma listesine eklendi',
    description: `${entry.value} artık temizlenmez. Sonuçlar bunu saymasın diye analiz yeniden yapılıyor.`,
  }),
  removed: (entry: KeepEntry): Note => ({
    title: 'Koruma listesinden çıkarıldı',
    description: `${keepKindLabels[entry.kind]}: ${entry.value}. Bir sonraki analizde yeniden temizlenebilir olarak görünebilir.`,
  }),
  addFailed: (error: string): Note => ({ title: 'Koruma listesine eklenemedi', description: error }),
  removeFailed: (error: string): Note => ({ title: 'Koruma listesinden çıkarılamadı', description: error }),
};

export function remember(flow: Workflow, view: SettingsView): void {
  flow.server.client.setQueryData(settingsKey, normalizedSettings(view));
}

/**
 * Adds the entry from the settings form; resolves with the service's error
 * text when it refused it (the form shows it beside the field), or undefined.
 */
export async function addKeepEntry(flow: Workflow, entry: KeepEntry): Promise<string | undefined> {
  try {
    remember(flow, await flow.api.AddKeepEntry(entry));
  } catch (error) {
    return errorText(error);
  }
  flow.notify('success', keepNotes.added(entry));
  return undefined;
}

export async function removeKeepEntry(flow: Workflow, entry: KeepEntry): Promise<void> {
  try {
    remember(flow, await flow.api.RemoveKeepEntry(entry));
  } catch (error) {
    flow.notify('error', keepNotes.removeFailed(errorText(error)));
    return;
  }
  flow.notify('success', keepNotes.removed(entry));
}

/**
 * "Koru" on a row of the details list: one click keeps the row's target. What
 * the analysis counted no longer holds, so the details close and the same
 * choice is analysed again, which shows the row as kept.
 */
export async function keepFromRow(flow: Workflow, entry: KeepEntry, reanalyse: () => Promise<void>): Promise<void> {
  try {
    remember(flow, await flow.api.AddKeepEntry(entry));
  } catch (error) {
    flow.notify('error', keepNotes.addFailed(errorText(error)));
    return;
  }
  if (flow.busy()) {
    flow.notify('success', keepNotes.added(entry));
    return;
  }
  flow.store.dispatch({ type: 'dialog/close', name: 'details' });
  flow.notify('success', keepNotes.addedFromRow(entry));
  await reanalyse();
}
