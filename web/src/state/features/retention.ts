import { formatCount } from '../../format';
import { jobsOf } from '../../logic/results';
import type { Note } from '../../messages';
import { list, type CategoryMinimumAge, type CleanResult } from '../../types';
import { errorText } from '../errorText';
import type { Workflow } from '../workflow';
import type { RetentionNotice } from '../page';
import { remember, settingsQuery } from './keep';

// Quarantine retention, the low free space purge and the category minimum
// ages. The service purges at its start only once the user was told the
// retention rule; the page tells it on the result of the first clean that
// moved files into the quarantine, and records that it did.

export const categoryLabels: ReadonlyArray<{ category: string; label: string }> = [
  { category: 'Sistem', label: 'Sistem' },
  { category: 'Tarayıcı', label: 'Tarayıcılar' },
  { category: 'Uygulama', label: 'Uygulamalar' },
  { category: 'Geliştirici', label: 'Geliştirici' },
];

function categoryLabel(category: string): string {
  return categoryLabels.find((known) => known.category === category)?.label ?? category;
}

export const retentionNotes = {
  retentionOn: (days: number): Note => ({
    title: 'Karantina saklama süresi kaydedildi',
    description: `${formatCount(days)} günü dolan karantina kayıtları program açılışında kalıcı olarak silinir.`,
  }),
  retentionOff: { title: 'Otomatik silme kapatıldı', description: 'Karantina kayıtları siz silene kadar saklanır.' } as Note,
  lowSpaceOn: (gigabytes: number): Note => ({
    title: 'Boş alan sınırı kaydedildi',
    description: `Program açılışında sistem diskinde ${formatCount(gigabytes)} GB'tan az boş alan varsa en eski karantina kayıtları kalıcı olarak silinir.`,
  }),
  lowSpaceOff: { title: 'Boş alan sınırı kapatıldı', description: 'Boş alan azaldığında karantina kayıtları silinmez.' } as Note,
  minimumAge: ({ category, days }: CategoryMinimumAge): Note => ({
    title: 'En az dosya yaşı kaydedildi',
    description:
      days > 0
        ? `${categoryLabel(category)}: ${formatCount(days)} günden yeni dosyalar temizlenmez. Yeni bir analiz bunu hesaba katar.`
        : `${categoryLabel(category)}: kuralların kendi süreleri geçerli.`,
  }),
};

/** The notice's words, as the result screen shows them. */
export function retentionNoticeText(notice: RetentionNotice): string {
  if (notice.kind === 'notRecorded') {
    return `Karantina saklama kuralı kaydedilemediği için otomatik silme başlamadı (${notice.error}). Kayıtlar siz silene kadar karantinada kalır.`;
  }
  const earlier =
    notice.earlierJobs > 0 ? ` Önceki ${formatCount(notice.earlierJobs)} kaydın süresi bugün başlar.` : '';
  return (
    `Karantinadaki kayıtlar ${formatCount(notice.days)} gün saklanır; süresi dolanlar program açılışında kalıcı silinir, geri ` +
    `alınamaz ve her silme geçmişe ayrı kaydedilir.${earlier} Ayarlar'dan değiştirebilir veya kapatabilirsiniz.`
  );
}

/**
 * After a clean that moved files into the quarantine: the first time, and only while retention is on, tells the
 * rule on the result screen and records with the service that it was told. Run after the lists were loaded.
 */
export async function tellRetention(flow: Workflow, result: CleanResult): Promise<void> {
  const ids = jobsOf(result);
  if (result.quarantinedBytes <= 0 || ids.length === 0) return;
  let settings;
  try {
    settings = await flow.server.client.fetchQuery(settingsQuery(flow.api));
  } catch {
    // Without the settings nothing is known to tell; the service purges nothing by age until told.
    return;
  }
  const days = settings.quarantineRetentionDays;
  if (days <= 0 || settings.retentionNoticeAt !== '') return;
  const earlierJobs = list(flow.server.quarantine().jobs).filter((job) => !ids.includes(job.id)).length;
  try {
    remember(flow, await flow.api.MarkRetentionNoticeShown());
  } catch (error) {
    flow.store.dispatch({ type: 'outcome/retentionNotice', notice: { kind: 'notRecorded', days, error: errorText(error) } });
    return;
  }
  flow.store.dispatch({ type: 'outcome/retentionNotice', notice: { kind: 'told', days, earlierJobs } });
}

/** Each save resolves with the service's error text when it refused the value (shown beside the control), or undefined. */
export async function saveRetention(flow: Workflow, days: number): Promise<string | undefined> {
  try {
    remember(flow, await flow.api.SetQuarantineRetention(days));
  } catch (error) {
    return errorText(error);
  }
  flow.notify('success', days > 0 ? retentionNotes.retentionOn(days) : retentionNotes.retentionOff);
  return undefined;
}

export async function saveLowSpace(flow: Workflow, gigabytes: number): Promise<string | undefined> {
  try {
    remember(flow, await flow.api.SetQuarantineLowSpace(gigabytes));
  } catch (error) {
    return errorText(error);
  }
  flow.notify('success', gigabytes > 0 ? retentionNotes.lowSpaceOn(gigabytes) : retentionNotes.lowSpaceOff);
  return undefined;
}

/**
 * A category's minimum changes which files the rules take (and which rules are offered), so what the analysis
 * found no longer holds: it is dropped and the rule list fetched again.
 */
export async function saveCategoryMinimumAge(flow: Workflow, entry: CategoryMinimumAge): Promise<string | undefined> {
  if (flow.busy()) return 'Bir işlem sürerken en az yaş değiştirilemez; işlem bitince tekrar deneyin.';
  try {
    remember(flow, await flow.api.SetCategoryMinimumAge(entry));
  } catch (error) {
    return errorText(error);
  }
  flow.clearAnalysis();
  await flow.load();
  flow.notify('success', retentionNotes.minimumAge(entry));
  return undefined;
}
