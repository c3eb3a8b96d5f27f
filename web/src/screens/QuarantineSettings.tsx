import { useEffect, useState, type FormEvent } from 'react';
import { ArchiveIcon, ClockIcon } from '../components/icons';
import { formatCount } from '../format';
import { isBusy } from '../state/page';
import { usePageState, useServiceSettings, useSession } from '../state/context';
import { categoryLabels } from '../state/features/retention';
import { list, type SettingsView } from '../types';

// The settings screen's quarantine tab: how long quarantined files are kept, the
// free space below which the oldest go, and the minimum file age per category.

const maxRetentionDays = 3650;
const maxLowSpaceGigabytes = 4096;
const maxMinimumAgeDays = 3650;
const defaultRetentionDays = 30;
const defaultLowSpaceGigabytes = 10;

/** A whole number within 1..max typed in a field, or undefined. */
function wholeNumber(text: string, max: number): number | undefined {
  if (!/^\d+$/.test(text.trim())) return undefined;
  const value = Number(text.trim());
  return value >= 1 && value <= max ? value : undefined;
}

function retentionState(settings: SettingsView): string {
  const days = settings.quarantineRetentionDays;
  if (days <= 0) return 'Kapalı: karantina kayıtları siz silene kadar saklanır.';
  if (settings.retentionNoticeAt === '') {
    return `${formatCount(days)} gün seçili, ancak henüz hiçbir kayıt silinmiyor: otomatik silme, bu kural size ilk karantina temizliğinin sonucunda gösterildiğinde ya da burada kaydettiğinizde başlar.`;
  }
  return `Açık: ${formatCount(days)} günü dolan karantina kayıtları program açılışında kalıcı olarak silinir; her silme geçmişte ayrı bir kayıt olur.`;
}

function lowSpaceState(gigabytes: number): string {
  if (gigabytes <= 0) return 'Kapalı: boş alan azaldığında karantina kayıtları silinmez.';
  return `Açık: program açılışında sistem diskinde ${formatCount(gigabytes)} GB'tan az boş alan varsa en eski karantina kayıtları, alan yetene ya da kayıt kalmayana kadar kalıcı olarak silinir.`;
}

/** One on/off setting with a number: saved with its own button, refused values explained beside it. */
function SwitchedNumber(props: {
  id: string;
  label: string;
  unit: string;
  stored: number;
  fallback: number;
  max: number;
  state: string;
  /** Saving the stored value again still does something (it tells the user the rule). */
  savable?: boolean;
  save: (value: number) => Promise<string | undefined>;
}) {
  const { id, label, unit, stored, fallback, max, state, savable = false, save } = props;
  const [on, setOn] = useState(stored > 0);
  const [text, setText] = useState(String(stored > 0 ? stored : fallback));
  const [error, setError] = useState<string | undefined>();
  const [saving, setSaving] = useState(false);
  // What the service holds now is what the form starts from, after a save too.
  useEffect(() => {
    setOn(stored > 0);
    if (stored > 0) setText(String(stored));
  }, [stored]);
  const value = on ? wholeNumber(text, max) : 0;
  const unchanged = !(savable && value !== 0) && (value === stored || (value === 0 && stored <= 0));
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (value === undefined || saving) return;
    setSaving(true);
    setError(await save(value));
    setSaving(false);
  };
  return (
    <form className="setting-form" onSubmit={submit} aria-labelledby={`${id}-label`}>
      <label className="setting-switch">
        <input type="checkbox" checked={on} onChange={(event) => { setOn(event.target.checked); setError(undefined); }} />
        <span id={`${id}-label`}>{label}</span>
      </label>
      <span className="setting-number">
        <input
          className="keep-input"
          type="text"
          inputMode="numeric"
          aria-label={`${label} (${unit})`}
          value={text}
          disabled={!on}
          onChange={(event) => { setText(event.target.value); setError(undefined); }}
        />
        <span>{unit}</span>
      </span>
      <button type="submit" className="button primary small" disabled={value === undefined || unchanged || saving}>
        Kaydet
      </button>
      <p className={`keep-hint setting-state${error || value === undefined ? ' error' : ''}`} role={error ? 'alert' : undefined}>
        {error ?? (value === undefined ? `1 ile ${formatCount(max)} arasında bir tam sayı girin.` : state)}
      </p>
    </form>
  );
}

function MinimumAgeRow({ category, label, stored }: { category: string; label: string; stored: number }) {
  const session = useSession();
  const busy = usePageState(isBusy);
  const [text, setText] = useState(String(stored));
  const [error, setError] = useState<string | undefined>();
  const [saving, setSaving] = useState(false);
  useEffect(() => setText(String(stored)), [stored]);
  const value = text.trim() === '0' ? 0 : wholeNumber(text, maxMinimumAgeDays);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (value === undefined || saving) return;
    setSaving(true);
    setError(await session.saveCategoryMinimumAge({ category, days: value }));
    setSaving(false);
  };
  return (
    <li className="row age-row">
      <form className="age-form" onSubmit={submit}>
        <span className="row-title">{label}</span>
        <span className="setting-number">
          <input
            className="keep-input"
            type="text"
            inputMode="numeric"
            aria-label={`${label} için en az dosya yaşı (gün)`}
            value={text}
            onChange={(event) => { setText(event.target.value); setError(undefined); }}
          />
          <span>gün</span>
        </span>
        <button type="submit" className="button secondary small" disabled={value === undefined || value === stored || saving || busy}>
          Kaydet
        </button>
        {(error || value === undefined) && (
          <span className="keep-hint error" role={error ? 'alert' : undefined}>
            {error ?? `0 ile ${formatCount(maxMinimumAgeDays)} arasında bir tam sayı girin.`}
          </span>
        )}
      </form>
    </li>
  );
}

export function QuarantineSettings() {
  const session = useSession();
  const { settings, error } = useServiceSettings();
  if (error !== undefined) {
    return (
      <p className="empty-line" role="alert">
        Ayarlar okunamadı: {error}
      </p>
    );
  }
  if (!settings) return <p className="empty-line">Ayarlar okunuyor…</p>;
  const minimums = list(settings.categoryMinimumAges);
  return (
    <div className="quarantine-settings scroll">
      <section className="settings-block" aria-labelledby="retention-title">
        <h1 id="retention-title">
          <ArchiveIcon size={18} /> Karantina Saklama
        </h1>
        <SwitchedNumber
          id="retention"
          label="Süresi dolan kayıtları kalıcı sil"
          unit="gün"
          stored={settings.quarantineRetentionDays}
          fallback={defaultRetentionDays}
          max={maxRetentionDays}
          state={retentionState(settings)}
          savable={settings.retentionNoticeAt === ''}
          save={session.saveRetention}
        />
        <SwitchedNumber
          id="low-space"
          label="Boş alan azalınca en eski kayıtları sil"
          unit="GB"
          stored={settings.quarantineLowSpaceGigabytes}
          fallback={defaultLowSpaceGigabytes}
          max={maxLowSpaceGigabytes}
          state={lowSpaceState(settings.quarantineLowSpaceGigabytes)}
          save={session.saveLowSpace}
        />
        <p className="settings-note">
          Bir kayıt geri alınırken silinmez. Kaydı okunamayan ve tarihi bilinmeyen kayıtlar hiçbir zaman kendiliğinden silinmez.
        </p>
      </section>
      <section className="settings-block" aria-labelledby="age-title">
        <h2 id="age-title">
          <ClockIcon size={18} /> En Az Dosya Yaşı
        </h2>
        <p className="settings-note">
          Bir kategoriye verdiğiniz günden daha yeni dosyalar analizde, planda ve temizlikte dışarıda kalır; 0 kuralların kendi süresini
          kullanır. Bir kuralın kendi süresi daha uzunsa o geçerlidir. Dosya yaşına bakamayan hedefler (Geri Dönüşüm Kutusu, Teslim En İyileştirme ve npm, pip, Go
          gibi araçların kendi temizlik komutları) kategorilerinde süre ayarlıyken listelenmez.
        </p>
        <ul className="rows age-rows" aria-label="Kategorilere göre en az dosya yaşı">
          {categoryLabels.map(({ category, label }) => (
            <MinimumAgeRow
              key={category}
              category={category}
              label={label}
              stored={minimums.find((entry) => entry.category === category)?.days ?? 0}
            />
          ))}
        </ul>
      </section>
    </div>
  );
}
