import { useEffect } from 'react';
import { BottomBar } from './components/BottomBar';
import { TitleBar } from './components/TitleBar';
import { Toasts } from './components/Toasts';
import { AboutDialog } from './dialogs/AboutDialog';
import { CleanConfirmDialog } from './dialogs/CleanConfirmDialog';
import { ConfirmDialog } from './dialogs/ConfirmDialog';
import { DetailsDialog } from './dialogs/DetailsDialog';
import { FinalCheckDialog } from './dialogs/FinalCheckDialog';
import { ReviewDialog } from './dialogs/ReviewDialog';
import { ScopeDialog } from './dialogs/ScopeDialog';
import { Home } from './screens/Home';
import { Reports } from './screens/Reports';
import { Settings } from './screens/Settings';
import { useAppState, useController } from './state/context';

export function applyTheme(theme: string): void {
  document.documentElement.setAttribute('data-theme', theme === 'current' ? '' : theme);
}

export function App() {
  const state = useAppState();
  const controller = useController();

  useEffect(() => applyTheme(state.theme), [state.theme]);

  useEffect(() => {
    void controller.load();
  }, [controller]);

  useEffect(() => {
    // F1 opens the about dialog from anywhere, also above an open dialog.
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'F1') {
        event.preventDefault();
        controller.openDialog('about', true);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [controller]);

  const { dialogs } = state;
  return (
    <div className="app" data-loaded={state.dashboard !== null}>
      <TitleBar />
      <main className="content">
        {state.screen === 'dashboard' && <Home />}
        {state.screen === 'reports' && <Reports />}
        {state.screen === 'settings' && <Settings />}
      </main>
      <BottomBar />
      <Toasts />
      {dialogs.cleanConfirm && state.workflow && <CleanConfirmDialog />}
      {dialogs.details && <DetailsDialog />}
      {dialogs.review && <ReviewDialog />}
      {state.appDataPlan && <FinalCheckDialog />}
      {dialogs.scope && <ScopeDialog />}
      {dialogs.confirm && <ConfirmDialog />}
      {dialogs.about && <AboutDialog />}
    </div>
  );
}
