import '@fontsource-variable/geist';
import './styles.css';
import { QueryClientProvider } from '@tanstack/react-query';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App, applyTheme } from './App';
import { connect } from './client';
import { Page } from './state/context';
import { PageSession } from './state/session';

const connection = connect();
const storage = (() => {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
})();
const session = new PageSession(connection.api, storage);
applyTheme(session.state.settings.theme);
document.documentElement.dataset.host = connection.hosted ? 'hosted' : 'sample';

createRoot(document.getElementById('root') as HTMLElement).render(
  <StrictMode>
    <QueryClientProvider client={session.queryClient}>
      <Page.Provider value={{ session, window: connection.window }}>
        <App />
      </Page.Provider>
    </QueryClientProvider>
  </StrictMode>,
);
