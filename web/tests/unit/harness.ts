import { vi } from 'vitest';
import { analysisResults } from '../../src/state/features/analysis';
import { selectedAppData } from '../../src/state/features/appdata';
import { isBusy } from '../../src/state/page';
import { PageSession } from '../../src/state/session';
import type { AppDataInventoryReport, CleanerApi, QuarantineInventory, ScanReport, SettingsView } from '../../src/types';
import { idleOperation, makeAction, makeAppDataPlan, makePlan, makeResult, makeRule } from './fixtures';

// A page session over a fake service, for the workflow tests.

export const rules = [
  makeRule('user_temp'),
  makeRule('edge_cache', { category: 'Tarayıcı' }),
  makeRule('npm_cache', { category: 'Geliştirici' }),
  makeRule('teams_cache', { category: 'Uygulama', defaultSafe: false }),
  makeRule('windows_update', { requiresAdmin: true, reversible: false }),
];

export const scanReport: ScanReport = {
  items: [{ ruleKey: 'user_temp', name: 'user_temp', category: 'Sistem', path: 'C:\\t', sizeBytes: 2048, fileCount: 3, risk: 1, riskLabel: 'Düşük', isCritical: false }],
  totalBytes: 2048,
  totalFiles: 3,
  startedAt: '',
  finishedAt: '',
  warnings: [],
};

export const inventory: AppDataInventoryReport = {
  id: 'appdata-inventory-1',
  items: [
    { id: 'i1', classification: 'safe_cache', selectable: true },
    { id: 'i2', classification: 'removed_app_data', selectable: true },
    { id: 'i3', classification: 'review', selectable: true },
    { id: 'i4', classification: 'safe_cache', selectable: false },
  ].map((item) => ({
    name: item.id, path: '', scope: 'Local', sizeBytes: 10, fileCount: 1, lastModified: '', ageDays: 0, confidence: 90,
    matchedSoftware: [], reasons: [], warnings: [], scanComplete: true, deletionAllowed: true, recommendedAction: '', ...item,
  })),
  installedEvidenceCount: 0, desktopEvidenceCount: 0, packagedEvidenceCount: 0, totalBytes: 40, reviewBytes: 10,
  safeCacheBytes: 20, actionableBytes: 30, safeCacheCount: 2, leftoverCount: 2, startedAt: '', finishedAt: '', warnings: [],
};

export const emptyQuarantine: QuarantineInventory = { jobs: [], totalBytes: 0, warnings: [] };

export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** The settings as a service answers them: a new installation's (30 days, not yet told) unless overridden. */
export function serviceSettings(overrides: Partial<SettingsView> = {}): SettingsView {
  return {
    keep: [],
    warnings: [],
    quarantineRetentionDays: 30,
    retentionNoticeAt: '',
    quarantineLowSpaceGigabytes: 0,
    categoryMinimumAges: [],
    ...overrides,
  };
}

export function fakeApi(overrides: Partial<CleanerApi> = {}): CleanerApi & { calls: string[] } {
  const calls: string[] = [];
  const api: CleanerApi = {
    GetDashboard: async () => ({ rules, stats: { totalFreedBytes: 0, totalRuns: 0, startupCount: 0 }, warnings: null }),
    GetCleanHistory: async () => [],
    GetQuarantineJobs: async () => emptyQuarantine,
    BeginAnalysis: async () => undefined,
    Analyze: async () => scanReport,
    CancelAnalysis: async () => undefined,
    AnalyzeAppDataInventory: async () => inventory,
    PlanClean: async (request) => makePlan(request.ruleKeys.map((key) => makeAction(key))),
    Clean: async () => makeResult({ freedBytes: 10 }),
    RestoreQuarantine: async () => makeResult(),
    PurgeQuarantine: async () => makeResult(),
    PurgeUnreadableQuarantine: async () => makeResult(),
    ClearCleanHistory: async () => undefined,
    PlanAppDataCleanup: async (request) => makeAppDataPlan(request),
    CleanAppData: async () => makeResult(),
    GetOperationProgress: async () => ({ ...idleOperation, operations: [] }),
    CancelClean: async () => undefined,
    GetSettings: async () => serviceSettings(),
    AddKeepEntry: async (entry) => serviceSettings({ keep: [entry] }),
    RemoveKeepEntry: async () => serviceSettings(),
    SetQuarantineRetention: async (days) => serviceSettings({ quarantineRetentionDays: days, retentionNoticeAt: days > 0 ? 'now' : '' }),
    MarkRetentionNoticeShown: async () => serviceSettings({ retentionNoticeAt: 'now' }),
    SetQuarantineLowSpace: async (gigabytes) => serviceSettings({ quarantineLowSpaceGigabytes: gigabytes }),
    SetCategoryMinimumAge: async (entry) => serviceSettings({ categoryMinimumAges: entry.days > 0 ? [entry] : [] }),
    SetSchedule: async (schedule) => serviceSettings({ schedule }),
    ...overrides,
  };
  // Record every call by name so a test can check order and presence.
  const recorded = Object.fromEntries(
    Object.entries(api).map(([name, fn]) => [name, (...args: unknown[]) => { calls.push(name); return (fn as (...a: unknown[]) => unknown)(...args); }]),
  ) as unknown as CleanerApi;
  return Object.assign(recorded, { calls });
}

export function memoryStorage(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  return { getItem: (key: string) => values.get(key) ?? null, setItem: (key: string, value: string) => void values.set(key, value), values };
}

export async function loaded(api: CleanerApi, storage = memoryStorage()) {
  const page = new PageSession(api, storage);
  await page.load();
  return page;
}

/** Runs an analysis to its end, including the minimum display time. */
export async function analysed(page: PageSession) {
  const run = page.analyze();
  await vi.advanceTimersByTimeAsync(2000);
  await run;
}

/**
 * The page state as one flat record, the way the tests read it: which phase
 * the analysis is in, what it found, whether something runs, the estimates.
 */
export function view(page: PageSession) {
  const state = page.state;
  const { scan, inventory } = analysisResults(state.analysis);
  return {
    screen: state.screen,
    ...state.settings,
    selectedRuleKeys: state.selection.ruleKeys,
    scanPhase: state.analysis.phase,
    scan,
    appDataInventory: inventory,
    analysisWarnings: state.analysis.phase === 'complete' || state.analysis.phase === 'error' ? state.analysis.warnings : [],
    selectedAppDataItems: selectedAppData(state.appData),
    workflow: state.clean.phase === 'confirming' ? state.clean.workflow : null,
    cleanConfirmOpen: state.clean.phase === 'confirming',
    lastClean: state.outcome.lastClean,
    hasCompletedClean: state.outcome.hasCompletedClean,
    busy: isBusy(state),
    statusLine: state.statusLine,
    progress: page.progress.get(),
    toasts: state.toasts,
    dialogs: state.dialogs,
  };
}
