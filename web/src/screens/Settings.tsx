import { CheckIcon, PaletteIcon } from '../components/icons';
import { radioProps } from '../components/radioKeys';
import type { ThemeId } from '../logic/settings';
import { usePageState, useSession } from '../state/context';
import { KeepList } from './KeepList';
import { QuarantineSettings } from './QuarantineSettings';
import { ScheduleSettings } from './ScheduleSettings';

export const themes: Array<{ id: ThemeId; label: string; description: string; dot: string }> = [
  // The id is the stored value of the dark blue theme; only its label says what it looks like.
  { id: 'current', label: 'Koyu mavi tema', description: 'Cam yüzeyler, turkuaz vurgular', dot: 'sky' },
  { id: 'light', label: 'Açık tema', description: 'Beyaz yüzeyler, sakin kontrast', dot: 'white' },
  { id: 'zeon', label: 'Zeon', description: 'Turuncu, siyah ve beyaz', dot: 'amber' },
];

const themeIds = themes.map((theme) => theme.id);

export function Settings() {
  const tab = usePageState((state) => state.settingsTab);
  const session = useSession();
  return (
    <section className="settings" data-view="settings">
      <div className="tabs" role="tablist" aria-label="Ayar grupları">
        <button
          type="button"
          role="tab"
          id="settings-tab-general"
          aria-selected={tab === 'general'}
          aria-controls="settings-panel"
          className={`tab${tab === 'general' ? ' active' : ''}`}
          onClick={() => session.setSettingsTab('general')}
        >
          Tema ve Koruma
        </button>
        <button
          type="button"
          role="tab"
          id="settings-tab-quarantine"
          aria-selected={tab === 'quarantine'}
          aria-controls="settings-panel"
          className={`tab${tab === 'quarantine' ? ' active' : ''}`}
          onClick={() => session.setSettingsTab('quarantine')}
        >
          Karantina ve Dosya Yaşı
        </button>
        <button
          type="button"
          role="tab"
          id="settings-tab-schedule"
          aria-selected={tab === 'schedule'}
          aria-controls="settings-panel"
          className={`tab${tab === 'schedule' ? ' active' : ''}`}
          onClick={() => session.setSettingsTab('schedule')}
        >
          Zamanlanmış Temizlik
        </button>
      </div>
      <div
        className="tab-panel settings-panel"
        role="tabpanel"
        id="settings-panel"
        aria-labelledby={`settings-tab-${tab}`}
      >
        {tab === 'general' ? <GeneralSettings /> : tab === 'quarantine' ? <QuarantineSettings /> : <ScheduleSettings />}
      </div>
    </section>
  );
}

function GeneralSettings() {
  const current = usePageState((state) => state.settings.theme);
  const session = useSession();
  return (
    <>
      <header className="screen-header">
        <div>
          <h1 id="theme-heading">
            <PaletteIcon size={20} /> Renk Teması
          </h1>
          <p data-testid="theme-in-use">
            Kullanılan tema: {themes.find((theme) => theme.id === current)?.label ?? themes[0].label}. Bu cihaza anında uygulanır.
          </p>
        </div>
      </header>
      <div className="theme-cards" role="radiogroup" aria-labelledby="theme-heading">
        {themes.map((theme, index) => {
          const active = current === theme.id;
          return (
            <button
              key={theme.id}
              type="button"
              role="radio"
              aria-checked={active}
              {...radioProps(themeIds, current, index, session.setTheme)}
              className={`theme-card${active ? ' active' : ''}`}
              onClick={() => session.setTheme(theme.id)}
            >
              <span className={`theme-dot dot-${theme.dot}`} aria-hidden="true" />
              <span className="theme-text">
                <strong>{theme.label}</strong>
                <span>{theme.description}</span>
              </span>
              {active && (
                <span className="theme-tick" aria-hidden="true">
                  <CheckIcon size={14} />
                </span>
              )}
            </button>
          );
        })}
      </div>
      <p className="settings-note">Temalar arayüzü kişiselleştirir; temizlik motoru ve karantina güvenliği aynı kalır.</p>
      <KeepList />
    </>
  );
}
