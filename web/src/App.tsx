import { useEffect } from 'react';
import { BottomBar } from './components/BottomBar';
import { TitleBar } from './components/TitleBar';
import { Toasts } from './components/Toasts';
import { AboutDialog } from './dialogs/AboutDialog';
import { CleanConfirmDialog } from './dialogs/CleanConfirmDialog';
import { ConfirmDialog } from './dialogs/ConfirmDialog';
import { DetailsDialog } from './dialogs/DetailsDialog';
import { FinalCheckDialog } from './dialogs/FinalCheckDialog';
import { ResultDialog } from './dialogs/ResultDialog';
import { ReviewDialog } from './dialogs/ReviewDialog';
import { ScopeDialog } from './dialogs/ScopeDialog';
import { Home } from './screens/Home';
import { Reports } from './screens/Reports';
import { Settings } from './screens/Settings';
import { usePageState, useSession } from './state/context';
import { appDataPlan } from './state/features/appdata';

export function applyTheme(theme: string): void {
  document.documentElement.setAttribute('data-theme', theme === 'current' ? '' : theme);
}

export function App() {
  const session = useSession();
  const theme = usePageState((state) => state.settings.theme);
  // The first rule list has arrived (and the selection was made from it).
  const loaded = usePageState((state) => state.selection.seeded);
  const screen = usePageState((state) => state.screen);
  const dialogs = usePageState((state) => state.dialogs);
  const cleanConfirm = usePageState((state) => state.clean.phase === 'confirming');
  const finalCheck = usePageState((state) => appDataPlan(state.appData) !== null);

  useEffect(() => applyTheme(theme), [theme]);

  useEffect(() => {
    void session.load();
  }, [session]);

  useEffect(() => {
    // F1 opens the about dialog from anywhere, also above an open dialog.
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'F1') {
        event.preventDefault();
        session.openDialog('about');
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [session]);

  return (
    <div className="app" data-loaded={loaded}>
      <TitleBar />
      <main className="content">
        {screen === 'dashboard' && <Home />}
        {screen === 'reports' && <Reports />}
        {screen === 'settings' && <Settings />}
      </main>
      <BottomBar />
      <Toasts />
      {cleanConfirm && <CleanConfirmDialog />}
      {dialogs.details && <DetailsDialog />}
      {dialogs.review && <ReviewDialog />}
      {finalCheck && <FinalCheckDialog />}
      {dialogs.scope && <ScopeDialog />}
      {dialogs.confirm && <ConfirmDialog />}
      {dialogs.result && <ResultDialog />}
      {dialogs.about && <AboutDialog />}
    </div>
  );
}
