import { formatCount } from '../format';
import type { CleanRule, KeepEntry, ScheduleFrequency, ScheduleSettings } from '../types';
import { list } from '../types';

// The scheduled clean as the settings screen shows and edits it. The service
// checks every change itself (schedule_settings.cpp, App::SetSchedule); the
// page offers only what it would accept and says what the task will do:
// its calendar trigger is 12:00 local time (every day, every Monday, the 1st
// of every month), with "when free space is low" an hourly check, started
// only while the user is logged on and skipped while the window is open.

export const frequencies: ReadonlyArray<{ id: ScheduleFrequency; label: string }> = [
  { id: 'off', label: 'Kapalı' },
  { id: 'daily', label: 'Her gün' },
  { id: 'weekly', label: 'Her hafta' },
  { id: 'monthly', label: 'Her ay' },
];

export const frequencyIds = frequencies.map((entry) => entry.id);

export const mibPerGigabyte = 1024;
export const minThresholdMiB = 100;
export const maxThresholdMiB = 1_048_576;
export const defaultThresholdMiB = 10_240;
// The page's own bounds in GB lie inside the service's MiB bounds: 0,1 GB is 102 MiB, 1.024 GB is 1.048.576 MiB.
export const minThresholdGigabytes = 0.1;
export const maxThresholdGigabytes = 1024;

/** The rules a scheduled clean may run: never one that needs administrator rights (AppData is no rule at all). */
export function schedulableRules(rules: readonly CleanRule[]): CleanRule[] {
  return rules.filter((rule) => !rule.requiresAdmin);
}

const gigabyteFormat = new Intl.NumberFormat('tr-TR', { maximumFractionDigits: 2 });

/** A MiB amount in GB the Turkish way; where two decimals would round it, the exact MiB follow in brackets. */
export function thresholdText(mib: number): string {
  const gigabytes = mib / mibPerGigabyte;
  const shown = gigabyteFormat.format(gigabytes);
  const exact = Math.round(gigabytes * 100) === gigabytes * 100;
  return exact ? `${shown} GB` : `${shown} GB (${formatCount(mib)} MiB)`;
}

/** The threshold field's starting text: the stored MiB in GB with up to two decimals. */
export function thresholdFieldText(mib: number): string {
  return gigabyteFormat.format(mib / mibPerGigabyte).replace(/\./g, '');
}

/**
 * The GB typed in the field ("10", "2,5", "0.5") as whole MiB, the unit the service stores; undefined when it is
 * not a number or lies outside 0,1..1.024 GB. A fraction of a MiB is rounded to the nearest, and the sentences
 * then show the MiB actually stored.
 */
export function thresholdMiB(text: string): number | undefined {
  const trimmed = text.trim();
  if (!/^\d{1,4}([.,]\d{1,6})?$/.test(trimmed)) return undefined;
  const gigabytes = Number(trimmed.replace(',', '.'));
  if (gigabytes < minThresholdGigabytes || gigabytes > maxThresholdGigabytes) return undefined;
  return Math.round(gigabytes * mibPerGigabyte);
}

export function sameSchedule(a: ScheduleSettings, b: ScheduleSettings): boolean {
  const keysA = list(a.ruleKeys);
  const keysB = list(b.ruleKeys);
  return (
    a.frequency === b.frequency &&
    a.whenLowSpace === b.whenLowSpace &&
    // The threshold matters only while the low space start is on.
    (!a.whenLowSpace || a.lowSpaceThresholdMiB === b.lowSpaceThresholdMiB) &&
    keysA.length === keysB.length &&
    keysA.every((key) => keysB.includes(key))
  );
}

type Calendar = Exclude<ScheduleFrequency, 'off'>;

const calendarWords: Record<Calendar, string> = {
  daily: "Her gün 12:00'de",
  weekly: "Her hafta pazartesi 12:00'de",
  monthly: "Her ayın 1'inde 12:00'de",
};

// A calendar start cleans once no scheduled clean ran since its time (scheduledStartDue), whichever trigger
// started it: the hourly low space start never brings it forward, and a start missed while the PC was off comes
// at the next chance.
function calendarText(frequency: Calendar): string {
  return calendarWords[frequency];
}

/**
 * What the scheduled clean will do with these settings, in the words of the settings screen: when it starts,
 * which rules it runs and where their files go, and when it does not run. The rules are those the catalog
 * offers now; a chosen key the catalog no longer has is skipped by the scheduled clean too.
 */
export function scheduleSentence(schedule: ScheduleSettings, rules: readonly CleanRule[], keep: readonly KeepEntry[] = []): string {
  if (schedule.frequency === 'off' && !schedule.whenLowSpace) {
    return 'Zamanlanmış temizlik kapalı: program kendiliğinden hiçbir şey temizlemez.';
  }
  const when: string[] = [];
  if (schedule.frequency !== 'off') when.push(calendarText(schedule.frequency));
  if (schedule.whenLowSpace) {
    const low = `sistem diskindeki boş alan ${thresholdText(schedule.lowSpaceThresholdMiB)} altına düştüğünde (saatte bir bakılır, en çok 24 saatte bir temizlenir)`;
    when.push(when.length === 0 ? low.charAt(0).toUpperCase() + low.slice(1) : low);
  }
  const chosen = list(schedule.ruleKeys)
    .map((key) => rules.find((rule) => rule.key === key))
    .filter((rule): rule is CleanRule => rule !== undefined && !rule.requiresAdmin);
  const kept = chosen.filter((rule) => keep.some((entry) => entry.kind === 'rule' && entry.value === rule.key));
  const running = chosen.filter((rule) => !kept.includes(rule));
  const reversible = running.filter((rule) => rule.reversible).length;
  const permanent = running.length - reversible;
  let what: string;
  if (running.length === 0) {
    what = 'seçilen kuralların hiçbiri çalıştırılamaz, temizlik yapılmaz';
  } else if (reversible > 0 && permanent > 0) {
    what =
      `seçilen ${formatCount(running.length)} kural çalışır: geri alınabilen ${formatCount(reversible)} kuralın dosyaları ` +
      `karantinaya taşınır, diğer ${formatCount(permanent)} kuralınkiler kalıcı silinir`;
  } else if (reversible > 0) {
    what = `seçilen ${formatCount(running.length)} kural çalışır, dosyaları karantinaya taşınır`;
  } else {
    what = `seçilen ${formatCount(running.length)} kural çalışır, dosyaları kalıcı silinir`;
  }
  const keptText =
    kept.length > 0 ? ` Koruma listesindeki ${formatCount(kept.length)} kural seçili olsa da temizlenmez.` : '';
  return `${when.join(' ve ')}, pencere kapalıyken; ${what}.${keptText}`;
}

/** When a scheduled start cleans nothing, whatever the settings: said once beside them. */
export const scheduleConditions =
  'Zamanlanmış temizlik yalnızca Windows oturumunuz açıkken ve yönetici izni olmadan çalışır; kaçırılan bir başlangıç ' +
  'bilgisayar açılıp oturumunuz açıkken ilk fırsatta yapılır. Takvimdeki zamandan bu yana zamanlanmış temizlik ' +
  'yapıldıysa o başlangıç bir şey yapmaz. Pencere açıksa o sefer temizlik yapılmaz; ' +
  'programı çalışan bir kural o sefer atlanır.';

// ---- the form --------------------------------------------------------------------------

/** The form's state: what the user is making of the stored schedule; saving while the service answers. */
export interface ScheduleDraft {
  phase: 'editing' | 'saving';
  frequency: ScheduleFrequency;
  whenLowSpace: boolean;
  thresholdText: string;
  ruleKeys: readonly string[];
  /** The service's refusal of the last save, shown beside the button until the next change. */
  error: string | undefined;
}

export type ScheduleDraftEvent =
  | { type: 'stored'; schedule: ScheduleSettings; offered: readonly CleanRule[] }
  | { type: 'frequency'; frequency: ScheduleFrequency }
  | { type: 'lowSpace'; on: boolean }
  | { type: 'threshold'; text: string }
  | { type: 'rule'; key: string }
  | { type: 'saving' }
  | { type: 'refused'; error: string };

/** The form over what the service holds; keys it holds but the catalog does not offer are left out. */
export function draftOf(schedule: ScheduleSettings, offered: readonly CleanRule[]): ScheduleDraft {
  return {
    phase: 'editing',
    frequency: schedule.frequency,
    whenLowSpace: schedule.whenLowSpace,
    thresholdText: thresholdFieldText(schedule.lowSpaceThresholdMiB),
    ruleKeys: list(schedule.ruleKeys).filter((key) => offered.some((rule) => rule.key === key)),
    error: undefined,
  };
}

/** Each event is taken only in its phase: nothing changes while a save runs, and only a save can be refused. */
export function reduceScheduleDraft(draft: ScheduleDraft, event: ScheduleDraftEvent): ScheduleDraft {
  if (event.type === 'stored') return draftOf(event.schedule, event.offered);
  if (draft.phase === 'saving') {
    return event.type === 'refused' ? { ...draft, phase: 'editing', error: event.error } : draft;
  }
  switch (event.type) {
    case 'frequency':
      return { ...draft, frequency: event.frequency, error: undefined };
    case 'lowSpace':
      return { ...draft, whenLowSpace: event.on, error: undefined };
    case 'threshold':
      return { ...draft, thresholdText: event.text, error: undefined };
    case 'rule':
      return {
        ...draft,
        ruleKeys: draft.ruleKeys.includes(event.key) ? draft.ruleKeys.filter((key) => key !== event.key) : [...draft.ruleKeys, event.key],
        error: undefined,
      };
    case 'saving':
      return draftSchedule(draft, undefined) === undefined ? draft : { ...draft, phase: 'saving', error: undefined };
    case 'refused':
      return draft;
  }
}

/**
 * The schedule the form would save, or undefined while the threshold is unreadable. The stored threshold is
 * kept while the low space start is off, so turning it on again finds it.
 */
export function draftSchedule(draft: ScheduleDraft, stored: ScheduleSettings | undefined): ScheduleSettings | undefined {
  // The field shows a stored amount like 100 MiB rounded ("0,1"); left as shown, it keeps the exact MiB.
  const untouched = stored !== undefined && draft.thresholdText === thresholdFieldText(stored.lowSpaceThresholdMiB);
  const mib = untouched ? stored.lowSpaceThresholdMiB : thresholdMiB(draft.thresholdText);
  if (mib === undefined && draft.whenLowSpace) return undefined;
  return {
    frequency: draft.frequency,
    whenLowSpace: draft.whenLowSpace,
    lowSpaceThresholdMiB: mib ?? stored?.lowSpaceThresholdMiB ?? defaultThresholdMiB,
    ruleKeys: [...draft.ruleKeys],
  };
}
