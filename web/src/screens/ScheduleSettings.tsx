import { useEffect, useMemo, useReducer, type FormEvent } from 'react';
import { ClockIcon } from '../components/icons';
import { radioProps } from '../components/radioKeys';
import {
  draftOf,
  draftSchedule,
  frequencies,
  frequencyIds,
  reduceScheduleDraft,
  sameSchedule,
  schedulableRules,
  scheduleConditions,
  scheduleSentence,
} from '../logic/schedule';
import { useRules, useServiceSettings, useSession } from '../state/context';
import { list, type CleanRule, type KeepEntry, type ScheduleSettings as Schedule } from '../types';

// The settings screen's schedule tab: the scheduled clean as the service holds
// it, a form to change it, and in words what it will do.

export function ScheduleSettings() {
  const { settings, error } = useServiceSettings();
  const rules = useRules();
  if (error !== undefined) {
    return (
      <p className="empty-line" role="alert">
        Ayarlar okunamadı: {error}
      </p>
    );
  }
  if (!settings) return <p className="empty-line">Ayarlar okunuyor…</p>;
  if (!settings.schedule) {
    return <p className="empty-line">Bu hizmet sürümü zamanlanmış temizliği bilmiyor.</p>;
  }
  return <ScheduleForm stored={settings.schedule} rules={rules} keep={list(settings.keep)} />;
}

function ScheduleForm({ stored, rules, keep }: { stored: Schedule; rules: CleanRule[]; keep: KeepEntry[] }) {
  const session = useSession();
  const offered = useMemo(() => schedulableRules(rules), [rules]);
  const [draft, dispatch] = useReducer(reduceScheduleDraft, undefined, () => draftOf(stored, offered));
  // What the service holds is what the form starts from, after a save too.
  useEffect(() => dispatch({ type: 'stored', schedule: stored, offered }), [stored, offered]);
  const candidate = draftSchedule(draft, stored);
  const unchanged = candidate !== undefined && sameSchedule(candidate, stored);
  const missing = list(stored.ruleKeys).filter((key) => !offered.some((rule) => rule.key === key));
  const storedSentence = scheduleSentence(stored, rules, keep);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (candidate === undefined || draft.phase === 'saving') return;
    dispatch({ type: 'saving' });
    const refused = await session.saveSchedule(candidate);
    if (refused !== undefined) dispatch({ type: 'refused', error: refused });
  };
  const kept = (key: string) => keep.some((entry) => entry.kind === 'rule' && entry.value === key);
  return (
    <form className="schedule-settings" onSubmit={submit} aria-labelledby="schedule-title">
      <section className="settings-block" aria-labelledby="schedule-title">
        <h1 id="schedule-title">
          <ClockIcon size={18} /> Zamanlanmış Temizlik
        </h1>
        <p className="schedule-stored" data-testid="schedule-stored">
          <strong>Şu an kayıtlı:</strong> {storedSentence}
        </p>
        <div className="schedule-controls">
          <div className="schedule-row">
            <span className="schedule-label" id="schedule-frequency-label">
              Sıklık
            </span>
            <div className="keep-kinds" role="radiogroup" aria-labelledby="schedule-frequency-label">
              {frequencies.map((option, index) => (
                <button
                  key={option.id}
                  type="button"
                  role="radio"
                  aria-checked={draft.frequency === option.id}
                  className={`keep-kind${draft.frequency === option.id ? ' active' : ''}`}
                  {...radioProps(frequencyIds, draft.frequency, index, (frequency) => dispatch({ type: 'frequency', frequency }))}
                  onClick={() => dispatch({ type: 'frequency', frequency: option.id })}
                >
                  {option.label}
                </button>
              ))}
            </div>
          </div>
          <div className="schedule-row">
            <label className="setting-switch">
              <input
                type="checkbox"
                checked={draft.whenLowSpace}
                onChange={(event) => dispatch({ type: 'lowSpace', on: event.target.checked })}
              />
              <span>Boş alan azalınca da temizle</span>
            </label>
            <span className="setting-number">
              <input
                className="keep-input"
                type="text"
                inputMode="decimal"
                aria-label="Boş alan eşiği (GB)"
                value={draft.thresholdText}
                disabled={!draft.whenLowSpace}
                onChange={(event) => dispatch({ type: 'threshold', text: event.target.value })}
              />
              <span>GB</span>
            </span>
          </div>
        </div>
        {draft.whenLowSpace && candidate === undefined && (
          <p className="keep-hint error">0,1 ile 1.024 GB arasında bir sayı girin (örneğin 10 ya da 2,5).</p>
        )}
        <p className="settings-note">{scheduleConditions}</p>
      </section>
      <section className="settings-block schedule-rules-block" aria-labelledby="schedule-rules-title">
        <h2 id="schedule-rules-title">Çalışacak kurallar</h2>
        <p className="settings-note">Yönetici izni gerektiren kurallar seçilemez; AppData artıkları zamanlanmış temizlikte hiç işlenmez.</p>
        <ul className="rows scroll schedule-rules" aria-label="Zamanlanmış temizlikte çalışacak kurallar">
          {offered.map((rule) => (
            <li key={rule.key} className="row schedule-rule">
              <label>
                <input
                  type="checkbox"
                  checked={draft.ruleKeys.includes(rule.key)}
                  onChange={() => dispatch({ type: 'rule', key: rule.key })}
                />
                <span className="row-title">{rule.name}</span>
                <span className="row-sub">
                  {kept(rule.key) ? 'Koruma listesinde: temizlenmez' : rule.reversible ? 'Karantinaya taşınır' : 'Kalıcı silinir'}
                </span>
              </label>
            </li>
          ))}
        </ul>
        {missing.length > 0 && (
          <p className="settings-note">
            Kayıtlı ama seçilemeyen kurallar: {missing.map((key) => rules.find((rule) => rule.key === key)?.name ?? key).join(', ')}. Zamanlanmış temizlik bunları atlar; kaydettiğinizde
            listeden çıkar.
          </p>
        )}
      </section>
      <div className="schedule-save">
        <button type="submit" className="button primary small" disabled={candidate === undefined || unchanged || draft.phase === 'saving'}>
          Kaydet
        </button>
        <p className={`keep-hint${draft.error ? ' error' : ''}`} role={draft.error ? 'alert' : undefined} data-testid="schedule-pending">
          {draft.error ??
            (candidate && !unchanged ? `Kaydederseniz: ${scheduleSentence(candidate, rules, keep)}` : 'Değişiklik yok.')}
        </p>
      </div>
    </form>
  );
}
