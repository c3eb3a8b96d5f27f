import type { QueryClient } from '@tanstack/react-query';
import { rulesOfScope, type ScanMode, type ScopeKey } from '../logic/scopes';
import { loadSettings, saveSetting, settingKeys, type ThemeId } from '../logic/settings';
import { fixedCleanOptions, type CleanOptions } from '../logic/stages';
import { notes, type Note } from '../messages';
import { list, type CategoryMinimumAge, type CleanerApi, type KeepEntry, type ScheduleSettings } from '../types';
import { analyze, cancelAnalysis } from './features/analysisWorkflow';
import { dropAppDataPlan, planAppData, runAppData, toggleAppDataItem } from './features/appdataWorkflow';
import { cancelClean, declineClean, planClean, runClean } from './features/cleanWorkflow';
import { clearHistory, requestClearHistory } from './features/history';
import { addKeepEntry, keepFromRow, removeKeepEntry } from './features/keep';
import { saveCategoryMinimumAge, saveLowSpace, saveRetention } from './features/retention';
import { saveSchedule } from './features/schedule';
import {
  purge,
  purgeAll,
  purgeOrphan,
  requestPurge,
  requestPurgeAll,
  requestPurgeOrphan,
  restore,
  type PurgeAllReport,
} from './features/quarantineWorkflow';
import {
  initialPageState,
  isBusy,
  reducePage,
  type Dialogs,
  type FlagDialog,
  type PageState,
  type PageStore,
  type Screen,
  type SettingsTab,
  type ToastTone,
} from './page';
import { Progress } from './progress';
import { createQueryClient, ServerData } from './server';
import { Store } from './store';
import { errorText } from './errorText';
import type { Workflow } from './workflow';

export const toastMs = 3500;

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

/** Writes each persisted setting back whenever it changes. */
function persistSettings(store: PageStore, storage: Storage | undefined): void {
  let previous = store.get().settings;
  store.subscribe(() => {
    const current = store.get().settings;
    if (current === previous) return;
    if (current.theme !== previous.theme) saveSetting(storage, settingKeys.theme, current.theme);
    if (current.scanMode !== previous.scanMode) saveSetting(storage, settingKeys.scanMode, current.scanMode);
    if (current.includeAppData !== previous.includeAppData) {
      saveSetting(storage, settingKeys.includeAppData, String(current.includeAppData));
    }
    previous = current;
  });
}

/**
 * One window's page: its state, the cached lists, the progress estimates, and
 * the operations the components call. The operations themselves are the
 * features' workflows.
 */
export class PageSession {
  readonly store: PageStore;
  readonly progress: Progress;
  readonly server: ServerData;
  private readonly flow: Workflow;
  private nextToastId = 1;
  private readonly toastTimers = new Map<number, ReturnType<typeof setTimeout>>();

  constructor(
    readonly api: CleanerApi,
    storage?: Storage,
    options: CleanOptions = fixedCleanOptions,
    readonly queryClient: QueryClient = createQueryClient(),
  ) {
    this.store = new Store(reducePage, initialPageState(loadSettings(storage)));
    this.progress = new Progress(api);
    persistSettings(this.store, storage);
    this.server = new ServerData(queryClient, api);
    this.flow = {
      api,
      store: this.store,
      server: this.server,
      progress: this.progress,
      options,
      notify: (tone, note) => this.notify(tone, note),
      load: () => this.load(),
      clearAnalysis: () => this.clearAnalysis(),
      busy: () => isBusy(this.store.get()),
    };
  }

  get state(): PageState {
    return this.store.get();
  }

  // ---- loading ------------------------------------------------------------------

  /** Fetches the lists (at start, after every operation, and on "Yenile"). */
  load = async (): Promise<void> => {
    try {
      const { dashboard } = await this.server.refresh();
      this.store.dispatch({ type: 'selection/rulesLoaded', rules: list(dashboard.rules) });
      // The service sends each of these once, so each is shown once.
      for (const warning of list(dashboard.warnings)) this.notify('warning', { title: warning });
    } catch (error) {
      this.store.dispatch({ type: 'lists/failed' });
      this.notify('error', notes.loadFailed(errorText(error)));
    }
  };

  // ---- notifications and dialogs ---------------------------------------------------

  notify(tone: ToastTone, note: Note): void {
    const id = this.nextToastId++;
    this.store.dispatch({ type: 'toast/added', toast: { id, tone, ...note } });
    this.toastTimers.set(id, setTimeout(() => this.dismissToast(id), toastMs));
  }


  /** A notice whose technical detail the user opened stays until it is closed. */
  holdToast = (id: number): void => {
    clearTimeout(this.toastTimers.get(id));
    this.toastTimers.delete(id);
  };

  dismissToast = (id: number): void => {
    clearTimeout(this.toastTimers.get(id));
    this.toastTimers.delete(id);
    this.store.dispatch({ type: 'toast/dismissed', id });
  };

  openDialog = (name: FlagDialog): void => this.store.dispatch({ type: 'dialog/open', name });

  openScope = (scope: ScopeKey): void => this.store.dispatch({ type: 'dialog/scope', scope });

  closeDialog = (name: keyof Dialogs): void => this.store.dispatch({ type: 'dialog/close', name });

  // ---- navigation, settings and selection ----------------------------------------

  setScreen = (screen: Screen): void => this.store.dispatch({ type: 'screen', screen });
  setSettingsTab = (tab: SettingsTab): void => this.store.dispatch({ type: 'settings/tab', tab });
  /** The settings screen at one of its tabs (the result's retention notice links to the quarantine tab). */
  openSettings = (tab: SettingsTab): void => {
    this.setSettingsTab(tab);
    this.setScreen('settings');
  };

  setTheme = (theme: ThemeId): void => this.store.dispatch({ type: 'theme', theme });

  /** Drops what the analysis found; every selection change does this first. */
  private clearAnalysis(): void {
    this.store.dispatch({ type: 'analysis/cleared' });
  }

  setScanMode = (mode: ScanMode): void => {
    if (mode !== 'custom') this.clearAnalysis();
    this.store.dispatch({ type: 'selection/mode', mode, rules: this.server.rules() });
  };

  toggleRule = (key: string): void => {
    this.clearAnalysis();
    this.store.dispatch({ type: 'selection/rule', key });
  };

  setScopeSelected = (scope: ScopeKey, on: boolean): void => {
    this.clearAnalysis();
    const keys = rulesOfScope(this.server.rules(), scope).map((rule) => rule.key);
    this.store.dispatch({ type: 'selection/scope', keys, on });
  };

  toggleIncludeAppData = (): void => {
    this.clearAnalysis();
    this.store.dispatch({ type: 'selection/appData' });
  };

  /** "Ana Ekrana Dön": back to the ready view; the page remembers that a clean was done. */
  dismissResult = (): void => {
    this.clearAnalysis();
    this.store.dispatch({ type: 'outcome/dismissed' });
  };

  /** "Yeni Tarama" on the result: a new analysis of the same choice. */
  newScan = (): Promise<void> => {
    this.dismissResult();
    return analyze(this.flow);
  };

  /** "Kapsamı Değiştir": back to the ready view with the targets shown, the selection kept. */
  changeScope = (): void => {
    if (isBusy(this.store.get())) return;
    this.dismissResult();
    this.store.dispatch({ type: 'selection/mode', mode: 'custom', rules: this.server.rules() });
  };

  /**
   * "Yenile": the lists again, and a fresh start of the home screen; what an
   * earlier analysis found or a clean did may no longer be so.
   */
  refresh = async (): Promise<void> => {
    const state = this.store.get();
    if (!isBusy(state) && state.clean.phase === 'idle' && state.appData.phase === 'idle') this.dismissResult();
    await this.load();
  };

  // ---- the features' workflows --------------------------------------------------------

  analyze = (): Promise<void> => analyze(this.flow);
  cancelAnalysis = (): Promise<void> => cancelAnalysis(this.flow);

  planClean = (): Promise<void> => planClean(this.flow);
  declineClean = (): void => declineClean(this.flow);
  runClean = (): Promise<void> => runClean(this.flow);
  cancelClean = (): Promise<void> => cancelClean(this.flow);

  restore = (jobId: string): Promise<void> => restore(this.flow, jobId);
  purge = (jobId: string): Promise<void> => purge(this.flow, jobId);
  purgeAll = (report: { messages: PurgeAllReport } = { messages: 'notify' }): Promise<void> => purgeAll(this.flow, report);
  requestPurge = (jobId: string): void => requestPurge(this.flow, jobId);
  requestPurgeOrphan = (jobId: string): void => requestPurgeOrphan(this.flow, jobId);
  requestPurgeAll = (): void => requestPurgeAll(this.flow);
  requestClearHistory = (): void => requestClearHistory(this.flow);

  addKeepEntry = (entry: KeepEntry): Promise<string | undefined> => addKeepEntry(this.flow, entry);
  removeKeepEntry = (entry: KeepEntry): Promise<void> => removeKeepEntry(this.flow, entry);
  keepFromRow = (entry: KeepEntry): Promise<void> => keepFromRow(this.flow, entry, () => analyze(this.flow));

  saveRetention = (days: number): Promise<string | undefined> => saveRetention(this.flow, days);
  saveLowSpace = (gigabytes: number): Promise<string | undefined> => saveLowSpace(this.flow, gigabytes);
  saveCategoryMinimumAge = (entry: CategoryMinimumAge): Promise<string | undefined> =>
    saveCategoryMinimumAge(this.flow, entry);
  saveSchedule = (schedule: ScheduleSettings): Promise<string | undefined> => saveSchedule(this.flow, schedule);

  toggleAppDataItem = (id: string): void => toggleAppDataItem(this.flow, id);
  planAppData = (): Promise<void> => planAppData(this.flow);
  dropAppDataPlan = (): void => dropAppDataPlan(this.flow);
  runAppData = (): Promise<void> => runAppData(this.flow);

  /** Runs what the open confirmation asked for. */
  confirm = async (): Promise<void> => {
    const request = this.store.get().dialogs.confirm;
    if (!request) return;
    this.closeDialog('confirm');
    switch (request.kind) {
      case 'clearHistory':
        return clearHistory(this.flow, 'historyOnly');
      case 'clearHistoryWithQuarantine':
        return clearHistory(this.flow, 'historyAndQuarantine');
      case 'purgeAll':
        return purgeAll(this.flow, { messages: 'notify' });
      case 'purgeJob':
        if (request.jobId) return purge(this.flow, request.jobId);
        return;
      case 'purgeOrphan':
        if (request.jobId) return purgeOrphan(this.flow, request.jobId);
    }
  };
}
