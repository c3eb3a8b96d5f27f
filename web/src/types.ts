// Records exchanged with the service object, keyed exactly as it writes them.

export interface CleanRule {
  key: string;
  name: string;
  category: string;
  description: string;
  paths: string[] | null;
  handler: string;
  minAgeHours: number;
  risk: number;
  defaultSafe: boolean;
  defaultAggressive: boolean;
  requiresAdmin: boolean;
  reversible: boolean;
  supportsPreview: boolean;
}

export interface ScanItem {
  ruleKey: string;
  name: string;
  category: string;
  path: string;
  sizeBytes: number;
  fileCount: number;
  risk: number;
  riskLabel: string;
  isCritical: boolean;
}

/** A part of a rule's target the keep list withholds: measured, never in the totals. */
export interface KeptItem {
  ruleKey: string;
  name: string;
  category: string;
  path: string;
  sizeBytes: number;
  fileCount: number;
  reason: string;
}

export interface ScanReport {
  items: ScanItem[] | null;
  totalBytes: number;
  totalFiles: number;
  startedAt: string;
  finishedAt: string;
  warnings: string[] | null;
  /** Absent from services that have no keep list. */
  kept?: KeptItem[] | null;
}

export interface CleanRequest {
  ruleKeys: string[];
  restorePoint: boolean;
  flushDns: boolean;
  storeCache: boolean;
  dism: boolean;
  quarantine: boolean;
  allowElevation: boolean;
  planId: string;
}

export interface PlannedAction {
  name: string;
  ruleKey: string;
  category: string;
  path: string;
  expectedBytes: number;
  expectedFiles: number;
  risk: number;
  riskLabel: string;
  requiresAdmin: boolean;
  reversible: boolean;
  status: string;
  reason: string;
}

export interface CleanPlan {
  id: string;
  createdAt: string;
  actions: PlannedAction[] | null;
  totalBytes: number;
  totalFiles: number;
  requiresElevation: boolean;
  reversible: boolean;
  warnings: string[] | null;
}

export interface ActionResult {
  name: string;
  ok: boolean;
  message: string;
  deletedFiles: number;
  freedBytes: number;
  quarantinedBytes: number;
  failed: number;
  status: string;
  requiresAdmin: boolean;
  reversible: boolean;
  rollbackId: string;
  skipped: boolean;
}

export interface CleanResult {
  deletedFiles: number;
  freedBytes: number;
  quarantinedBytes: number;
  failed: number;
  ok: boolean;
  partial: boolean;
  warnings: string[] | null;
  actions: ActionResult[] | null;
  rollbackId: string;
  rollbackReady: boolean;
}

export interface CleanHistoryEntry {
  id: number;
  cleanedAt: string;
  freedBytes: number;
  quarantinedBytes: number;
  deletedFiles: number;
  failed: number;
  /** Names the clean's quarantine job while it holds files. */
  rollbackId: string;
  ok: boolean;
  partial: boolean;
  warnings: string[] | null;
  /** What became of the clean's quarantine job since. */
  rollbackState: RollbackState;
  rollbackResolvedAt: string;
  /** Written by the scheduled clean; skipped: that start cleaned nothing and its warnings say why. */
  scheduled?: boolean;
  skipped?: boolean;
}

export type RollbackState = 'none' | 'held' | 'partly_restored' | 'restored' | 'purged';

export interface DashboardStats {
  totalFreedBytes: number;
  totalRuns: number;
  startupCount: number;
}

/** The scheduled runs recorded since the window last started (all zero when none ran). */
export interface ScheduledRunsSummary {
  runs: number;
  skipped: number;
  deletedFiles: number;
  freedBytes: number;
  quarantinedBytes: number;
  failed: number;
  lastAt: string;
  lastSkipReason: string;
}

export interface DashboardData {
  rules: CleanRule[] | null;
  stats: DashboardStats;
  warnings: string[] | null;
  scheduledRuns?: ScheduledRunsSummary;
}

export interface QuarantineJob {
  id: string;
  createdAt: string;
  totalBytes: number;
  totalFiles: number;
  entryCount: number;
  targetNames: string[] | null;
  /** Its record cannot be read: it cannot be restored, only deleted for good by PurgeUnreadableQuarantine. */
  orphan: boolean;
}

export interface QuarantineInventory {
  jobs: QuarantineJob[] | null;
  totalBytes: number;
  warnings: string[] | null;
}

export interface AppDataInventoryItem {
  id: string;
  name: string;
  path: string;
  scope: string;
  sizeBytes: number;
  fileCount: number;
  lastModified: string;
  ageDays: number;
  classification: string;
  confidence: number;
  matchedSoftware: string[] | null;
  reasons: string[] | null;
  warnings: string[] | null;
  scanComplete: boolean;
  deletionAllowed: boolean;
  selectable: boolean;
  recommendedAction: string;
  /** Why the keep list withholds the folder from every cleanup; empty when it does not. */
  keptReason?: string;
}

export interface AppDataInventoryReport {
  id: string;
  items: AppDataInventoryItem[] | null;
  installedEvidenceCount: number;
  desktopEvidenceCount: number;
  packagedEvidenceCount: number;
  totalBytes: number;
  reviewBytes: number;
  safeCacheBytes: number;
  actionableBytes: number;
  safeCacheCount: number;
  leftoverCount: number;
  startedAt: string;
  finishedAt: string;
  warnings: string[] | null;
}

export interface AppDataCleanupRequest {
  inventoryId: string;
  itemIds: string[];
  planId: string;
}

export interface AppDataCleanupAction {
  itemId: string;
  name: string;
  path: string;
  action: string;
  expectedBytes: number;
  expectedFiles: number;
  reversible: boolean;
  requiresAdmin: boolean;
  reason: string;
}

export interface AppDataCleanupPlan {
  id: string;
  inventoryId: string;
  createdAt: string;
  actions: AppDataCleanupAction[] | null;
  totalBytes: number;
  totalFiles: number;
  permanentBytes: number;
  quarantineBytes: number;
  containsPermanent: boolean;
  warnings: string[] | null;
}

export type OperationKind = '' | 'analysis' | 'clean' | 'restore' | 'purge' | 'appdata_inventory' | 'appdata_clean';

/** One long operation of the service as it runs: real counts, the place in hand, totals where the plan knows them. */
export interface RunningOperation {
  operation: OperationKind;
  /** verifying, walking, evidence, deleting, moving, restoring, recording, sealing, command, elevated, or "". */
  phase: string;
  target: string;
  path: string;
  filesDone: number;
  bytesDone: number;
  filesSkipped: number;
  filesTotal: number;
  bytesTotal: number;
  totalsKnown: boolean;
  targetsDone: number;
  targetsTotal: number;
  startedAt: string;
  elapsedMs: number;
  cancellable: boolean;
  cancelRequested: boolean;
}

/** Every running operation, the earliest first; the first is repeated at the top (all empty when nothing runs). */
export interface OperationProgress extends RunningOperation {
  operations: RunningOperation[] | null;
}

/** What a keep-list entry names: a folder and everything below it, files by a name pattern, or a whole rule. */
export type KeepKind = 'folder' | 'files' | 'rule';

export interface KeepEntry {
  kind: KeepKind;
  value: string;
}

/** A minimum age the user set for every rule of a category; it raises a rule's own minimum, never lowers it. */
export interface CategoryMinimumAge {
  category: string;
  days: number;
}

export interface SettingsView {
  keep: KeepEntry[] | null;
  warnings: string[] | null;
  /** Days after which the service purges a quarantine job at its start (0: never). */
  quarantineRetentionDays: number;
  /** When the user was told the retention rule; "" while never (and then nothing is purged by age). */
  retentionNoticeAt: string;
  /** Free space of the system volume, in GB, below which the oldest jobs are purged at start (0: never). */
  quarantineLowSpaceGigabytes: number;
  categoryMinimumAges: CategoryMinimumAge[] | null;
  /** Absent from a service of an earlier build. */
  schedule?: ScheduleSettings;
}

export type ScheduleFrequency = 'off' | 'daily' | 'weekly' | 'monthly';

/** The scheduled clean (SetSchedule): by the calendar and/or when the system volume's free space is low. */
export interface ScheduleSettings {
  frequency: ScheduleFrequency;
  whenLowSpace: boolean;
  lowSpaceThresholdMiB: number;
  ruleKeys: string[] | null;
}

/** The bound operations of the service object, as the page calls them. */
export interface CleanerApi {
  GetDashboard(): Promise<DashboardData>;
  GetCleanHistory(limit: number): Promise<CleanHistoryEntry[] | null>;
  GetQuarantineJobs(): Promise<QuarantineInventory>;
  BeginAnalysis(): Promise<void>;
  Analyze(ruleKeys: string[]): Promise<ScanReport>;
  CancelAnalysis(): Promise<void>;
  AnalyzeAppDataInventory(): Promise<AppDataInventoryReport>;
  PlanClean(request: CleanRequest): Promise<CleanPlan>;
  Clean(request: CleanRequest): Promise<CleanResult>;
  RestoreQuarantine(jobId: string): Promise<CleanResult>;
  PurgeQuarantine(jobId: string): Promise<CleanResult>;
  /** Deletes an orphan job for good; called only after the user confirmed that its files cannot come back. */
  PurgeUnreadableQuarantine(jobId: string): Promise<CleanResult>;
  ClearCleanHistory(): Promise<void>;
  PlanAppDataCleanup(request: AppDataCleanupRequest): Promise<AppDataCleanupPlan>;
  CleanAppData(request: AppDataCleanupRequest): Promise<CleanResult>;
  GetOperationProgress(): Promise<OperationProgress>;
  /** Asks the running clean to stop between two files; nothing runs: nothing happens. */
  CancelClean(): Promise<void>;
  GetSettings(): Promise<SettingsView>;
  /** Stores the entry (adding one already there changes nothing) and gives the settings as they now are. */
  AddKeepEntry(entry: KeepEntry): Promise<SettingsView>;
  RemoveKeepEntry(entry: KeepEntry): Promise<SettingsView>;
  /** 0 turns the purge by age off; choosing days counts as the user having been told the rule. */
  SetQuarantineRetention(days: number): Promise<SettingsView>;
  /** The page showed the retention rule on a result; from then on the service purges by age. */
  MarkRetentionNoticeShown(): Promise<SettingsView>;
  SetQuarantineLowSpace(gigabytes: number): Promise<SettingsView>;
  /** 0 days removes the category's minimum. */
  SetCategoryMinimumAge(entry: CategoryMinimumAge): Promise<SettingsView>;
  /** Registers the scheduled task (or deletes it when everything is off), then stores the schedule. */
  SetSchedule(schedule: ScheduleSettings): Promise<SettingsView>;
}

/** Window operations the host offers; without a host they degrade gracefully. */
export interface WindowApi {
  toggleMaximise(): void;
  minimise(): void;
  quit(): void;
  openUrl(url: string): void;
}

/** Lists the service may write as null, read as arrays. */
export function list<T>(value: T[] | null | undefined): T[] {
  return value ?? [];
}
