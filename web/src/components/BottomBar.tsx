import { usePageState, useSession } from '../state/context';
import type { Screen } from '../state/page';
import { HistoryIcon, HomeIcon, InfoIcon, SettingsIcon } from './icons';
import { appVersion } from './TitleBar';

const navigation: Array<{ id: Screen; label: string; tooltip: string; Icon: typeof HomeIcon }> = [
  { id: 'dashboard', label: 'Ana Sayfa', tooltip: 'Tek tıkla kolay ve güvenli temizlik', Icon: HomeIcon },
  { id: 'reports', label: 'Geçmiş', tooltip: 'Önceki temizlik kayıtları ve karantina', Icon: HistoryIcon },
  { id: 'settings', label: 'Ayarlar', tooltip: 'Tema ve arayüz seçenekleri', Icon: SettingsIcon },
];

export function BottomBar() {
  const screen = usePageState((state) => state.screen);
  const session = useSession();
  return (
    <footer className="bottom-bar">
      <nav className="nav" aria-label="Ana gezinme">
        {navigation.map(({ id, label, tooltip, Icon }) => (
          <button
            key={id}
            type="button"
            className={`nav-button${screen === id ? ' active' : ''}`}
            title={tooltip}
            aria-current={screen === id ? 'page' : undefined}
            onClick={() => session.setScreen(id)}
          >
            <Icon size={16} />
            {label}
          </button>
        ))}
      </nav>
      <button
        type="button"
        className="about-button"
        title={`ZenvoraTidora ${appVersion} · Bilgi ve Lisans`}
        onClick={() => session.openDialog('about')}
      >
        <InfoIcon size={15} />
        Hakkında
      </button>
    </footer>
  );
}
