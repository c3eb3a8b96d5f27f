import { defaultSelection, type ScanMode, type ScopeKey } from '../logic/scopes';
import type { StoredSettings, ThemeId } from '../logic/settings';
import { changedSomething, jobsOf } from '../logic/results';
import type { CleanResult, CleanRule } from '../types';
import type { Activity } from './activity';
import { idleAnalysis, reduceAnalysis, type AnalysisEvent, type AnalysisState } from './features/analysis';
import { idleAppData, reduceAppData, type AppDataEvent, type AppDataState } from './features/appdata';
import { idleClean, reduceClean, type CleanEvent, type CleanState } from './features/clean';
import { idleQuarantine, reduceQuarantine, type QuarantineEvent, type QuarantineState } from './features/quarantine';
import { nextStatusLine, type StatusEvent } from './status';
import type { Store } from './store';

// The page's state: navigation, the persisted settings, the rule selection, the
// last result, notifications and dialogs, and one state per feature. The
// service's lists are not here; the query client keeps them.
// Each feature's phases and reducer stand in features/<name>.ts, which know
// nothing of the page; what the feature does with the service stands in
// features/<name>Workflow.ts, which takes the page's store, so no module of
// the page imports one that imports it back.

export type Screen = 'dashboard' | 'reports' | 'settings';
/** The settings screen's tabs: the theme with the keep list, the quarantine with the minimum file ages, the schedule. */
export type SettingsTab = 'general' | 'quarantine' | 'schedule';
export type ToastTone = 'success' | 'info' | 'warning' | 'error';

export interface Toast {
  id: number;
  tone: ToastTone;
  title: string;
  description?: string;
}

export type ConfirmKind = 'clearHistory' | 'clearHistoryWithQuarantine' | 'purgeAll' | 'purgeJob' | 'purgeOrphan';

export interface ConfirmRequest {
  kind: ConfirmKind;
  title: string;
  description: string;
  summary: string;
  confirmLabel: string;
  jobId?: string;
}

/** The dialogs opened by the user. (The clean confirmation and the final check open with their feature's plan.) */
export interface Dialogs {
  confirm: ConfirmRequest | null;
  details: boolean;
  review: boolean;
  scope: ScopeKey | null;
  about: boolean;
  /** Every target of the shown clean and what was done to it. */
  result: boolean;
}

export type FlagDialog = 'details' | 'review' | 'about' | 'result';

export interface Selection {
  ruleKeys: ReadonlySet<string>;
  /** Set by the first rule list: until then there is nothing to select from. */
  seeded: boolean;
}

/** What became of one of the shown clean's quarantine jobs after the clean. */
export type Afterwards = { jobId: string; kind: 'restored' } | { jobId: string; kind: 'purged'; freedBytes: number };

/** What the result screen says about retention after the first clean into quarantine. */
export type RetentionNotice =
  | { kind: 'told'; days: number; earlierJobs: number }
  | { kind: 'notRecorded'; days: number; error: string };

/** The last clean shown on the dashboard. */
export interface Outcome {
  lastClean: CleanResult | null;
  afterwards: Afterwards[];
  /** The last clean did something and was not undone since: the ready view may say the system is clean. */
  hasCompletedClean: boolean;
  /** Told on the result of the first clean into quarantine while retention is on (features/retention.ts). */
  retentionNotice: RetentionNotice | null;
}

export interface PageState {
  screen: Screen;
  settingsTab: SettingsTab;
  settings: StoredSettings;
  selection: Selection;
  analysis: AnalysisState;
  clean: CleanState;
  quarantine: QuarantineState;
  appData: AppDataState;
  outcome: Outcome;
  statusLine: string;
  toasts: Toast[];
  dialogs: Dialogs;
}

export type PageEvent =
  | { type: 'screen'; screen: Screen }
  | { type: 'settings/tab'; tab: SettingsTab }
  | { type: 'theme'; theme: ThemeId }
  | { type: 'selection/mode'; mode: ScanMode; rules: readonly CleanRule[] }
  | { type: 'selection/rule'; key: string }
  | { type: 'selection/scope'; keys: readonly string[]; on: boolean }
  | { type: 'selection/appData' }
  /** The lists were loaded; the first rule list seeds the selection. */
  | { type: 'selection/rulesLoaded'; rules: readonly CleanRule[] }
  /** The lists could not be loaded. */
  | { type: 'lists/failed' }
  | { type: 'outcome/cleaned'; result: CleanResult }
  | { type: 'outcome/dismissed' }
  | { type: 'outcome/jobRestored'; jobId: string }
  | { type: 'outcome/jobPurged'; jobId: string; freedBytes: number }
  | { type: 'outcome/retentionNotice'; notice: RetentionNotice }
  | { type: 'toast/added'; toast: Toast }
  | { type: 'toast/dismissed'; id: number }
  | { type: 'dialog/open'; name: FlagDialog }
  | { type: 'dialog/scope'; scope: ScopeKey }
  | { type: 'dialog/confirm'; request: ConfirmRequest }
  | { type: 'dialog/close'; name: keyof Dialogs }
  | AnalysisEvent
  | CleanEvent
  | QuarantineEvent
  | AppDataEvent;

export type PageStore = Store<PageState, PageEvent>;

export const closedDialogs: Dialogs = { confirm: null, details: false, review: false, scope: null, about: false, result: false };

export const initialStatusLine = 'Sistem hazır';

export function initialPageState(settings: StoredSettings): PageState {
  return {
    screen: 'dashboard',
    settingsTab: 'general',
    settings,
    selection: { ruleKeys: new Set(), seeded: false },
    analysis: idleAnalysis,
    clean: idleClean,
    quarantine: idleQuarantine,
    appData: idleAppData,
    outcome: { lastClean: null, afterwards: [], hasCompletedClean: false, retentionNotice: null },
    statusLine: initialStatusLine,
    toasts: [],
    dialogs: closedDialogs,
  };
}

function toggled(set: ReadonlySet<string>, key: string): Set<string> {
  const next = new Set(set);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
}

function reduceSelection(state: PageState, event: PageEvent): Pick<PageState, 'settings' | 'selection'> {
  const { settings, selection } = state;
  switch (event.type) {
    case 'selection/mode':
      if (event.mode === 'custom') return { settings: { ...settings, scanMode: 'custom' }, selection };
      return {
        settings: { ...settings, scanMode: event.mode, includeAppData: event.mode === 'recommended' },
        selection: { ...selection, ruleKeys: defaultSelection(event.rules, event.mode) },
      };
    case 'selection/rule':
      return { settings: { ...settings, scanMode: 'custom' }, selection: { ...selection, ruleKeys: toggled(selection.ruleKeys, event.key) } };
    case 'selection/scope': {
      const ruleKeys = new Set(selection.ruleKeys);
      for (const key of event.keys) {
        if (event.on) ruleKeys.add(key);
        else ruleKeys.delete(key);
      }
      return { settings: { ...settings, scanMode: 'custom' }, selection: { ...selection, ruleKeys } };
    }
    case 'selection/appData':
      return { settings: { ...settings, scanMode: 'custom', includeAppData: !settings.includeAppData }, selection };
    case 'selection/rulesLoaded': {
      if (!selection.seeded) {
        // The first rule list: the safe rules of the stored mode; the mode decides about AppData
        // unless it is "custom", which keeps the stored choice.
        const mode = settings.scanMode;
        const includeAppData = mode === 'recommended' ? true : mode === 'quick' ? false : settings.includeAppData;
        return {
          settings: includeAppData === settings.includeAppData ? settings : { ...settings, includeAppData },
          selection: { ruleKeys: defaultSelection(event.rules, mode), seeded: true },
        };
      }
      const known = new Set(event.rules.map((rule) => rule.key));
      return { settings, selection: { ...selection, ruleKeys: new Set([...selection.ruleKeys].filter((key) => known.has(key))) } };
    }
    default:
      return { settings, selection };
  }
}

function reduceOutcome(outcome: Outcome, event: PageEvent): Outcome {
  const last = outcome.lastClean;
  switch (event.type) {
    case 'outcome/cleaned':
      return {
        lastClean: event.result,
        afterwards: [],
        hasCompletedClean: event.result.ok && changedSomething(event.result),
        retentionNotice: null,
      };
    case 'outcome/dismissed':
      return last ? { ...outcome, lastClean: null, afterwards: [], retentionNotice: null } : outcome;
    // Only the shown result's notice: one that arrives after it was dismissed is dropped.
    case 'outcome/retentionNotice':
      return last ? { ...outcome, retentionNotice: event.notice } : outcome;
    // The result keeps what the clean did; what happened to its jobs since is told beside it.
    case 'outcome/jobRestored':
      if (!last || !jobsOf(last).includes(event.jobId)) return outcome;
      return { ...outcome, afterwards: [...outcome.afterwards, { jobId: event.jobId, kind: 'restored' }], hasCompletedClean: false };
    case 'outcome/jobPurged':
      if (!last || !jobsOf(last).includes(event.jobId)) return outcome;
      return {
        ...outcome,
        afterwards: [...outcome.afterwards, { jobId: event.jobId, kind: 'purged', freedBytes: event.freedBytes }],
      };
    default:
      return outcome;
  }
}

function reduceDialogs(dialogs: Dialogs, event: PageEvent): Dialogs {
  switch (event.type) {
    case 'dialog/open':
      return { ...dialogs, [event.name]: true };
    case 'dialog/scope':
      return { ...dialogs, scope: event.scope };
    case 'dialog/confirm':
      return { ...dialogs, confirm: event.request };
    case 'dialog/close':
      return dialogs[event.name] === closedDialogs[event.name] ? dialogs : { ...dialogs, [event.name]: closedDialogs[event.name] };
    default:
      return dialogs;
  }
}

function reduceToasts(toasts: Toast[], event: PageEvent): Toast[] {
  switch (event.type) {
    case 'toast/added':
      return [...toasts, event.toast];
    case 'toast/dismissed':
      return toasts.some((toast) => toast.id === event.id) ? toasts.filter((toast) => toast.id !== event.id) : toasts;
    default:
      return toasts;
  }
}

/**
 * The page's reducer: every slice sees every event and leaves the ones it does
 * not know unchanged, so the state object stays the same when nothing changed.
 */
export function reducePage(state: PageState, event: PageEvent): PageState {
  const { settings, selection } = reduceSelection(state, event);
  const next: Omit<PageState, 'statusLine'> = {
    screen: event.type === 'screen' ? event.screen : state.screen,
    settingsTab: event.type === 'settings/tab' ? event.tab : state.settingsTab,
    settings: event.type === 'theme' ? { ...settings, theme: event.theme } : settings,
    selection,
    // Each feature's event union names what it reacts to; the others pass through.
    analysis: reduceAnalysis(state.analysis, event as AnalysisEvent),
    clean: reduceClean(state.clean, event as CleanEvent),
    quarantine: reduceQuarantine(state.quarantine, event as QuarantineEvent),
    appData: reduceAppData(state.appData, event as AppDataEvent),
    outcome: reduceOutcome(state.outcome, event),
    toasts: reduceToasts(state.toasts, event),
    dialogs: reduceDialogs(state.dialogs, event),
  };
  const withLine: PageState = { ...next, statusLine: nextStatusLine(state.statusLine, state, next, event as StatusEvent) };
  const changed = (Object.keys(withLine) as Array<keyof PageState>).some((key) => withLine[key] !== state[key]);
  return changed ? withLine : state;
}

// ---- derived values -------------------------------------------------------------

/** An analysis, a clean or a quarantine operation runs: the buttons that start others are disabled. */
export function isBusy(state: PageState): boolean {
  return state.analysis.phase === 'scanning' || state.clean.phase === 'running' || state.quarantine.phase === 'running';
}

/** The progress card of whatever runs, or null. */
export function currentActivity(state: PageState): Activity | null {
  if (state.clean.phase === 'running') return state.clean.activity;
  if (state.quarantine.phase === 'running') return state.quarantine.activity;
  if (state.appData.phase === 'cleaning' || state.appData.phase === 'finishing') return state.appData.activity;
  return null;
}

export type HomeView = 'cleaning' | 'scanning' | 'complete' | 'done' | 'ready';

export function homeView(state: PageState): HomeView {
  if (currentActivity(state)) return 'cleaning';
  const { analysis } = state;
  if (analysis.phase === 'scanning') return 'scanning';
  if (analysis.phase === 'complete' && (analysis.scan || analysis.inventory)) return 'complete';
  if (state.outcome.lastClean) return 'done';
  return 'ready';
}
