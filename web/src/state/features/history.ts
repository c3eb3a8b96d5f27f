import { confirmations, notes } from '../../messages';
import { list } from '../../types';
import { errorText } from '../errorText';
import type { Workflow } from '../workflow';
import { purgeAll } from './quarantineWorkflow';

// Clearing the clean history. While quarantine jobs exist the history cannot go
// alone (its rows are the jobs' only record), so both are cleared together.
// The history itself is server data; clearing it has no page state of its own
// beyond the quarantine purge's progress card.

/** What a confirmed clear removes. */
export type HistoryClear = 'historyOnly' | 'historyAndQuarantine';

/** Opens the right confirmation for clearing the history, or says there is nothing to clear. */
export function requestClearHistory(flow: Workflow): void {
  const { server, store, notify } = flow;
  if (server.history().length === 0) {
    notify('info', notes.noHistory);
    return;
  }
  const quarantine = server.quarantine();
  if (list(quarantine.jobs).length > 0 || list(quarantine.warnings).length > 0) {
    store.dispatch({
      type: 'dialog/confirm',
      request: { kind: 'clearHistoryWithQuarantine', ...confirmations.clearHistoryWithQuarantine(quarantine.totalBytes) },
    });
  } else {
    store.dispatch({ type: 'dialog/confirm', request: { kind: 'clearHistory', ...confirmations.clearHistory } });
  }
}

export async function clearHistory(flow: Workflow, scope: HistoryClear): Promise<void> {
  const withQuarantine = scope === 'historyAndQuarantine';
  try {
    if (withQuarantine) await purgeAll(flow, { messages: 'leaveToCaller' });
    await flow.api.ClearCleanHistory();
    flow.server.clearHistory();
    await flow.load();
    flow.notify('success', notes.historyCleared(withQuarantine));
  } catch (error) {
    flow.notify('error', notes.historyClearFailed(withQuarantine, errorText(error)));
  }
}
