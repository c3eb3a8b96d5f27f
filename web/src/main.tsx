import '@fontsource-variable/geist';
import './styles.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App, applyTheme } from './App';
import { connect } from './client';
import { Controller } from './state/controller';
import { Page } from './state/context';

const connection = connect();
const storage = (() => {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
})();
const controller = new Controller(connection.api, storage);
applyTheme(controller.state.theme);
document.documentElement.dataset.host = connection.hosted ? 'hosted' : 'sample';

createRoot(document.getElementById('root') as HTMLElement).render(
  <StrictMode>
    <Page.Provider value={{ controller, window: connection.window }}>
      <App />
    </Page.Provider>
  </StrictMode>,
);
