import type {
  CategoryMinimumAge,
  ActionResult,
  AppDataCleanupAction,
  AppDataCleanupPlan,
  AppDataCleanupRequest,
  AppDataInventoryItem,
  AppDataInventoryReport,
  CleanerApi,
  CleanHistoryEntry,
  CleanPlan,
  CleanRequest,
  CleanResult,
  CleanRule,
  DashboardData,
  KeepEntry,
  KeptItem,
  OperationKind,
  OperationProgress,
  PlannedAction,
  QuarantineInventory,
  QuarantineJob,
  RunningOperation,
  ScanItem,
  ScanReport,
  ScheduleSettings,
  SettingsView,
} from './types';
import { riskLabel } from './format';
import { keepingEntry, keepReason, sameEntry } from './logic/keep';
import { idleOperation } from './state/progress';
import { list } from './types';

// Built-in data for previewing the page without the cleaner: a catalog with user
// and administrator rules, history with a restorable, a finished and a failed
// clean, an orphaned quarantine job and AppData folders of every classification.

const KiB = 1024;
const MiB = 1024 * KiB;
const GiB = 1024 * MiB;

interface SampleRule extends CleanRule {
  bytes: number;
  files: number;
  warning?: string;
  /** Files the sample pretends are held by another program when cleaned. */
  lockedFailures?: number;
}

function rule(
  key: string,
  name: string,
  category: string,
  description: string,
  path: string | null,
  bytes: number,
  files: number,
  extra: Partial<SampleRule> = {},
): SampleRule {
  return {
    key,
    name,
    category,
    description,
    paths: path === null ? null : [path],
    handler: path === null ? 'recycle_bin' : 'filesystem',
    minAgeHours: 24,
    risk: 10,
    defaultSafe: true,
    defaultAggressive: true,
    requiresAdmin: false,
    reversible: false,
    supportsPreview: true,
    bytes,
    files,
    ...extra,
  };
}

const profile = 'C:\\Users\\Deniz';
const local = `${profile}\\AppData\\Local`;
const roaming = `${profile}\\AppData\\Roaming`;

function sampleRules(): SampleRule[] {
  return [
    rule('user_temp', 'Kullanıcı geçici dosyaları', 'Sistem', 'Uygulamaların bıraktığı geçici dosyalar', `${local}\\Temp`, 1.2 * GiB, 4210, { reversible: true, risk: 12 }),
    rule('windows_temp', 'Windows geçici dosyaları', 'Sistem', 'Windows klasöründeki geçici dosyalar', 'C:\\Windows\\Temp', 640 * MiB, 1320, { requiresAdmin: true, risk: 22 }),
    rule('windows_update', 'Windows Update indirmeleri', 'Sistem', 'Kurulmuş güncellemelerin indirme önbelleği', 'C:\\Windows\\SoftwareDistribution\\Download', 2.4 * GiB, 380, { requiresAdmin: true, risk: 35, lockedFailures: 3 }),
    rule('crash_dumps', 'Çökme dökümleri', 'Sistem', 'Uygulama çökme dökümleri ve hata raporları', `${local}\\CrashDumps`, 310 * MiB, 14, { reversible: true, risk: 18 }),
    rule('shader_cache', 'DirectX gölgelendirici önbelleği', 'Sistem', 'Yeniden oluşturulan grafik önbelleği', `${local}\\D3DSCache`, 96 * MiB, 212, { risk: 8 }),
    rule('recycle_bin', 'Geri Dönüşüm Kutusu', 'Sistem', 'Silinmiş dosyalar kalıcı olarak kaldırılır', null, 780 * MiB, 96, { defaultSafe: false, risk: 55 }),
    rule('edge_cache', 'Microsoft Edge önbelleği', 'Tarayıcı', 'Edge sayfa ve kod önbelleği', `${local}\\Microsoft\\Edge\\User Data\\Default\\Cache`, 420 * MiB, 3105, { minAgeHours: 0 }),
    rule('chrome_cache', 'Google Chrome önbelleği', 'Tarayıcı', 'Chrome sayfa ve kod önbelleği', `${local}\\Google\\Chrome\\User Data\\Default\\Cache`, 880 * MiB, 5230, { minAgeHours: 0 }),
    rule('firefox_cache_x7k2.default-release', 'Firefox önbelleği (default-release)', 'Tarayıcı', 'Firefox profil önbelleği', `${local}\\Mozilla\\Firefox\\Profiles\\x7k2.default-release\\cache2`, 150 * MiB, 1400, { minAgeHours: 0, defaultSafe: false, warning: 'Firefox önbelleği (default-release): bazı dosyalar okunamadı: Erişim engellendi.' }),
    rule('brave_cache', 'Brave önbelleği', 'Tarayıcı', 'Brave sayfa önbelleği', `${local}\\BraveSoftware\\Brave-Browser\\User Data\\Default\\Cache`, 0, 0, { minAgeHours: 0 }),
    rule('discord_cache', 'Discord önbelleği', 'Uygulama', 'Discord medya ve kod önbelleği', `${roaming}\\discord\\Cache`, 260 * MiB, 980, { risk: 20 }),
    rule('spotify_cache', 'Spotify önbelleği', 'Uygulama', 'Çevrimdışı olmayan şarkı önbelleği', `${local}\\Spotify\\Data`, 1.1 * GiB, 640, { risk: 15 }),
    rule('teams_cache', 'Microsoft Teams önbelleği', 'Uygulama', 'Teams web önbelleği', `${roaming}\\Microsoft\\Teams\\Cache`, 75 * MiB, 300, { defaultSafe: false, risk: 30 }),
    rule('npm_cache', 'npm önbelleği', 'Geliştirici', 'npm paket önbelleği (npm cache clean)', `${local}\\npm-cache`, 530 * MiB, 18400, { defaultSafe: false, risk: 28, handler: 'command' }),
    rule('pip_cache', 'pip önbelleği', 'Geliştirici', 'Python paket önbelleği', `${local}\\pip\\Cache`, 210 * MiB, 2200, { defaultSafe: false, risk: 26 }),
    rule('go_build_cache', 'Go derleme önbelleği', 'Geliştirici', 'go build önbelleği (go clean -cache)', `${local}\\go-build`, 1.6 * GiB, 9100, { defaultSafe: false, risk: 40, handler: 'command' }),
    rule('nuget_cache', 'NuGet önbelleği', 'Geliştirici', 'NuGet HTTP ve paket önbelleği', `${local}\\NuGet\\v3-cache`, 340 * MiB, 1500, { defaultSafe: false, risk: 78 }),
  ];
}

interface SampleRun {
  operation: OperationKind;
  phase: string;
  targets: string[];
  path: string;
  files: number;
  bytes: number;
  totalsKnown: boolean;
  cancellable: boolean;
  startedMs: number;
  durationMs: number;
  /** The share done when the user asked the run to stop. */
  cancelRequested: number | null;
}

interface SampleFolder {
  name: string;
  path: string;
  scope: string;
  bytes: number;
  files: number;
  classification: string;
  ageDays: number;
  reasons: string[];
  matched?: string[];
}

/** A recorded clean that went well and held nothing in quarantine; the sample rows change what differs. */
function row(id: number, cleanedAt: string, freedBytes: number, quarantinedBytes: number, deletedFiles: number): CleanHistoryEntry {
  return {
    id,
    cleanedAt,
    freedBytes,
    quarantinedBytes,
    deletedFiles,
    failed: 0,
    rollbackId: '',
    ok: true,
    partial: false,
    warnings: [],
    rollbackState: 'none',
    rollbackResolvedAt: '',
  };
}

function folder(
  name: string,
  path: string,
  bytes: number,
  files: number,
  classification: string,
  ageDays: number,
  reason: string,
  matched: string[] = [],
): SampleFolder {
  const scope = path.startsWith(`${local}\\Packages`) ? 'Local\\Packages' : path.startsWith(local) ? 'Local' : path.includes('LocalLow') ? 'LocalLow' : 'Roaming';
  return { name, path, scope, bytes, files, classification, ageDays, reasons: [reason], matched };
}

function sampleFolders(): SampleFolder[] {
  return [
    // The Chrome rule's own folder, as the inventory offers the catalog's caches too.
    folder('Google Chrome önbelleği', `${local}\\Google\\Chrome\\User Data\\Default\\Cache`, 880 * MiB, 5230, 'safe_cache', 0, 'Katalogdaki Chrome önbelleği kuralının klasörü.', ['Google Chrome']),
    folder('Slack önbelleği', `${roaming}\\Slack\\Cache`, 180 * MiB, 820, 'safe_cache', 2, 'Uygulamaya özel cache kataloğunda doğrulandı.', ['Slack']),
    folder('Zoom önbelleği', `${roaming}\\Zoom\\data\\Cache`, 64 * MiB, 410, 'safe_cache', 5, 'Uygulamaya özel cache kataloğunda doğrulandı.', ['Zoom']),
    folder('Steam HTML önbelleği', `${local}\\Steam\\htmlcache`, 230 * MiB, 1650, 'safe_cache', 1, 'Uygulamaya özel cache kataloğunda doğrulandı.', ['Steam']),
    folder('VS Code önbelleği', `${roaming}\\Code\\Cache`, 120 * MiB, 700, 'safe_cache', 3, 'Uygulamaya özel cache kataloğunda doğrulandı.', ['Visual Studio Code']),
    folder('Figma önbelleği', `${local}\\Figma\\Cache`, 44 * MiB, 150, 'safe_cache', 9, 'Uygulamaya özel cache kataloğunda doğrulandı.', ['Figma']),
    folder('Skype', `${roaming}\\Skype`, 390 * MiB, 2100, 'removed_app_data', 410, 'Kurulu veya çalışan bir eşleşme bulunamadı; 410 gündür değişmedi.'),
    folder('Evernote', `${local}\\Evernote`, 520 * MiB, 3300, 'removed_app_data', 265, 'Kurulu veya çalışan bir eşleşme bulunamadı; 265 gündür değişmedi.'),
    folder('Dropbox', `${local}\\Dropbox`, 96 * MiB, 460, 'removed_app_data', 190, 'Kurulu veya çalışan bir eşleşme bulunamadı; 190 gündür değişmedi.'),
    folder('Origin', `${roaming}\\Origin`, 150 * MiB, 610, 'removed_app_data', 520, 'Kurulu veya çalışan bir eşleşme bulunamadı; 520 gündür değişmedi.'),
    folder('Unity Hub', `${roaming}\\UnityHub`, 72 * MiB, 240, 'removed_app_data', 300, 'Kurulu veya çalışan bir eşleşme bulunamadı; 300 gündür değişmedi.'),
    folder('Paint.NET', `${local}\\paint.net`, 12 * MiB, 45, 'removed_app_data', 700, 'Kurulu veya çalışan bir eşleşme bulunamadı; 700 gündür değişmedi.'),
    folder('ArtRage', `${profile}\\AppData\\LocalLow\\ArtRage`, 28 * MiB, 80, 'review', 150, 'Sahipliği kesinleşmedi; yakın adlı bir yazılım kurulu.'),
    folder('GameLauncher', `${local}\\GameLauncher`, 340 * MiB, 900, 'review', 95, 'Sahipliği kesinleşmedi; yayıncı adı eşleşmedi.'),
    folder('Microsoft.ZuneMusic_8wekyb3d8bbwe', `${local}\\Packages\\Microsoft.ZuneMusic_8wekyb3d8bbwe`, 58 * MiB, 120, 'review', 210, 'Paket verisi; paket kaydı bulunamadı.'),
    folder('Spotify', `${roaming}\\Spotify`, 48 * MiB, 130, 'active', 0, 'Program şu anda çalışıyor.', ['Spotify']),
    folder('Discord', `${roaming}\\discord`, 210 * MiB, 900, 'cache_active', 0, 'Uygulama açıkken önbellek temizlenmez.', ['Discord']),
    folder('Adobe', `${roaming}\\Adobe`, 410 * MiB, 3000, 'cache_partial', 12, 'Klasör taraması süre sınırında durdu.', ['Adobe Acrobat']),
    folder('JetBrains', `${roaming}\\JetBrains`, 820 * MiB, 5400, 'installed', 4, 'Kurulu yazılımla eşleşti.', ['IntelliJ IDEA']),
    folder('Intel', `${local}\\Intel`, 6 * MiB, 30, 'unknown', 60, 'Sahip yazılım belirlenemedi.'),
    folder('Microsoft', `${local}\\Microsoft`, 1.3 * GiB, 8800, 'protected', 0, 'Sistem bileşeni; korunuyor.'),
  ];
}

const hex = (n: number) =>
  Array.from({ length: n }, () => Math.floor(Math.random() * 16).toString(16)).join('');
const newId = (prefix: string) => `${prefix}-${hex(32)}`;

/** Local time in RFC 3339 with the local offset, as the cleaner writes it. */
function timestamp(date: Date = new Date()): string {
  const pad = (n: number) => String(Math.trunc(Math.abs(n))).padStart(2, '0');
  const offset = -date.getTimezoneOffset();
  const zone = offset === 0 ? 'Z' : `${offset > 0 ? '+' : '-'}${pad(offset / 60)}:${pad(offset % 60)}`;
  return (
    `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}${zone}`
  );
}

// What the service answers for the sample's orphan, whose record was altered.
const damagedRecord = 'DPAPI bütünlük veya kullanıcı doğrulaması başarısız: The parameter is incorrect.';

const daysAgo = (days: number, hours = 0) => timestamp(new Date(Date.now() - (days * 24 + hours) * 3600_000));

type StoredJob = QuarantineJob;

const maxScheduledRules = 64;

/** The schedule as the service would store it, or its refusal in the service's words. */
export function validSampleSchedule(given: ScheduleSettings, rules: readonly CleanRule[]): ScheduleSettings {
  const mib = given.lowSpaceThresholdMiB;
  if (!Number.isInteger(mib) || mib < 100 || mib > 1048576) {
    throw new Error(`boş alan eşiği 100 ile 1048576 MiB arasında olmalı: ${mib}`);
  }
  const givenKeys = list(given.ruleKeys);
  if (givenKeys.length > maxScheduledRules) {
    throw new Error(`zamanlanmış temizlik en fazla ${maxScheduledRules} kural içerebilir`);
  }
  const keys: string[] = [];
  for (const raw of givenKeys) {
    const key = raw.trim();
    if (!/^[a-z0-9_]{1,64}$/.test(key)) throw new Error(`geçersiz kural anahtarı: ${JSON.stringify(raw)}`);
    if (keys.includes(key)) throw new Error(`kural iki kez seçilmiş: ${key}`);
    keys.push(key);
  }
  if ((given.frequency !== 'off' || given.whenLowSpace) && keys.length === 0) {
    throw new Error('zamanlanmış temizlik için en az bir kural seçilmeli');
  }
  for (const key of keys) {
    const rule = rules.find((known) => known.key === key);
    if (!rule) throw new Error(`bilinmeyen kural: ${key}`);
    if (rule.requiresAdmin) throw new Error(`${rule.name} yönetici yetkisi gerektirir; zamanlanmış temizlik yönetici yetkisiyle çalışmaz`);
  }
  return { frequency: given.frequency, whenLowSpace: given.whenLowSpace, lowSpaceThresholdMiB: mib, ruleKeys: keys };
}

export interface SampleOptions {
  /** Multiplies every simulated delay; tests may shorten them. */
  speed?: number;
}

export class SampleBackend implements CleanerApi {
  private readonly rules = sampleRules();
  private readonly folders = sampleFolders();
  private readonly cleanedFolders = new Set<string>();
  private history: CleanHistoryEntry[];
  private jobs: StoredJob[];
  private nextHistoryId = 4;
  private readonly plans = new Map<string, { plan: CleanPlan; request: CleanRequest }>();
  private readonly appDataPlans = new Map<string, AppDataCleanupPlan>();
  private inventory: { id: string; items: AppDataInventoryItem[] } | null = null;
  private cancelled = false;
  private readonly speed: number;
  private keep: KeepEntry[] = [];
  // As a new installation has them: 30 days, the user not yet told.
  private retentionDays = 30;
  private retentionNoticeAt = '';
  private lowSpaceGigabytes = 0;
  private minimumAges: CategoryMinimumAge[] = [];
  private schedule: ScheduleSettings = { frequency: 'off', whenLowSpace: false, lowSpaceThresholdMiB: 10240, ruleKeys: [] };

  constructor(options: SampleOptions = {}) {
    this.speed = options.speed ?? 1;
    const keptJob = newId('job');
    this.jobs = [
      {
        id: keptJob,
        createdAt: daysAgo(2, 3),
        totalBytes: 212 * MiB,
        totalFiles: 1480,
        entryCount: 2,
        targetNames: ['Kullanıcı geçici dosyaları', 'Çökme dökümleri'],
        orphan: false,
      },
      {
        id: newId('job'),
        createdAt: daysAgo(9),
        totalBytes: 18 * MiB,
        totalFiles: 37,
        entryCount: 37,
        targetNames: ['Yetim Karantina Kaydı'],
        orphan: true,
      },
    ];
    this.history = [
      { ...row(3, daysAgo(2, 3), Math.round(1.9 * GiB), 212 * MiB, 6120), rollbackId: keptJob, rollbackState: 'held' },
      {
        ...row(2, daysAgo(6, 5), 740 * MiB, 0, 2300),
        failed: 2,
        ok: false,
        partial: true,
        warnings: ['Windows Update indirmeleri: 2 dosya kullanımda olduğu için silinemedi.'],
      },
      { ...row(1, daysAgo(14, 1), Math.round(3.3 * GiB), 410 * MiB, 11800), rollbackState: 'restored', rollbackResolvedAt: daysAgo(13, 2) },
    ];
  }

  /** The operations running now, for GetOperationProgress; counts grow with the time spent. */
  private running: SampleRun[] = [];

  /** Runs `produce` after `ms` like `delay`, and reports the run's progress meanwhile. */
  private tracked<T>(run: Omit<SampleRun, 'startedMs' | 'durationMs' | 'cancelRequested'>, ms: number, produce: (stoppedAt: number | null) => T): Promise<T> {
    const entry: SampleRun = { ...run, startedMs: Date.now(), durationMs: ms * this.speed, cancelRequested: null };
    this.running.push(entry);
    return this.delay(ms, () => {
      this.running = this.running.filter((candidate) => candidate !== entry);
      return produce(entry.cancelRequested);
    });
  }

  GetOperationProgress(): Promise<OperationProgress> {
    const now = Date.now();
    const operations: RunningOperation[] = this.running.map((run) => {
      const share = run.durationMs > 0 ? Math.min(1, (now - run.startedMs) / run.durationMs) : 1;
      const done = run.cancelRequested ?? share;
      return {
        operation: run.operation,
        phase: run.phase,
        target: run.targets[Math.min(run.targets.length - 1, Math.floor(done * run.targets.length))] ?? '',
        path: run.path,
        filesDone: Math.round(run.files * done),
        bytesDone: Math.round(run.bytes * done),
        filesSkipped: 0,
        filesTotal: run.totalsKnown ? run.files : 0,
        bytesTotal: run.totalsKnown ? run.bytes : 0,
        totalsKnown: run.totalsKnown,
        targetsDone: Math.floor(done * run.targets.length),
        targetsTotal: run.targets.length,
        startedAt: new Date(run.startedMs).toISOString(),
        elapsedMs: now - run.startedMs,
        cancellable: run.cancellable,
        cancelRequested: run.cancelRequested !== null,
      };
    });
    return Promise.resolve({ ...(operations[0] ?? idleOperation), operations });
  }

  CancelClean(): Promise<void> {
    const now = Date.now();
    for (const run of this.running) {
      if (run.cancellable && run.cancelRequested === null) run.cancelRequested = Math.min(1, (now - run.startedMs) / run.durationMs);
    }
    return Promise.resolve();
  }

  private delay<T>(ms: number, produce: () => T): Promise<T> {
    return new Promise((resolve, reject) =>
      setTimeout(() => {
        try {
          resolve(produce());
        } catch (error) {
          reject(error);
        }
      }, ms * this.speed),
    );
  }

  private publicRule(sample: SampleRule): CleanRule {
    const { bytes: _bytes, files: _files, warning: _warning, lockedFailures: _locked, ...rule } = sample;
    return rule;
  }

  private ruleByKey(key: string): SampleRule | undefined {
    return this.rules.find((candidate) => candidate.key === key);
  }

  GetDashboard(): Promise<DashboardData> {
    return this.delay(250, () => ({
      rules: this.rules.map((sample) => this.publicRule(sample)),
      stats: {
        totalFreedBytes: this.history.reduce((sum, row) => sum + row.freedBytes, 0),
        totalRuns: this.history.length,
        startupCount: 7,
      },
      warnings: null,
      scheduledRuns: {
        runs: 2,
        skipped: 1,
        deletedFiles: 1342,
        freedBytes: 0,
        quarantinedBytes: 418_906_112,
        failed: 0,
        lastAt: '2025-03-14T12:00:05+03:00',
        lastSkipReason: 'Zamanlanmış temizlik yapılmadı: Zenvora Tidora penceresi açıktı.',
      },
    }));
  }

  GetCleanHistory(limit: number): Promise<CleanHistoryEntry[]> {
    return this.delay(200, () => this.history.slice(0, limit).map((row) => ({ ...row })));
  }

  GetQuarantineJobs(): Promise<QuarantineInventory> {
    return this.delay(200, () => ({
      jobs: this.jobs.map((job) => ({ ...job, targetNames: [...(job.targetNames ?? [])] })),
      totalBytes: this.jobs.reduce((sum, job) => sum + job.totalBytes, 0),
      warnings: [],
    }));
  }

  BeginAnalysis(): Promise<void> {
    return this.delay(50, () => {
      this.cancelled = false;
    });
  }

  CancelAnalysis(): Promise<void> {
    return this.delay(50, () => {
      this.cancelled = true;
    });
  }

  Analyze(ruleKeys: string[]): Promise<ScanReport> {
    const startedAt = timestamp();
    const chosen = this.rules.filter((sample) => ruleKeys.includes(sample.key));
    const run = {
      operation: 'analysis' as const,
      phase: 'walking',
      targets: chosen.map((sample) => sample.name),
      path: chosen[0]?.paths?.[0] ?? '',
      files: chosen.reduce((sum, sample) => sum + sample.files, 0),
      bytes: chosen.reduce((sum, sample) => sum + sample.bytes, 0),
      totalsKnown: false,
      cancellable: false,
    };
    return this.tracked(run, 1100, () => {
      if (this.cancelled) throw new Error('analiz iptal edildi');
      const chosenRules = this.rules.filter((sample) => ruleKeys.includes(sample.key));
      const keptBy = (sample: (typeof chosenRules)[number]) =>
        keepingEntry(this.keep, sample.paths?.[0] ?? '', sample.key);
      const kept: KeptItem[] = chosenRules.flatMap((sample) => {
        const entry = keptBy(sample);
        if (!entry) return [];
        return [
          {
            ruleKey: sample.key,
            name: sample.name,
            category: sample.category,
            path: sample.paths?.[0] ?? 'Tüm sürücüler',
            sizeBytes: Math.round(sample.bytes),
            fileCount: sample.files,
            reason: keepReason(entry),
          },
        ];
      });
      const selected = chosenRules.filter((sample) => !keptBy(sample));
      const items: ScanItem[] = selected
        .filter((sample) => sample.bytes > 0)
        .map((sample) => ({
          ruleKey: sample.key,
          name: sample.name,
          category: sample.category,
          path: sample.paths?.[0] ?? 'Tüm sürücüler',
          sizeBytes: Math.round(sample.bytes),
          fileCount: sample.files,
          risk: sample.risk,
          riskLabel: riskLabel(sample.risk),
          isCritical: sample.risk >= 75,
        }))
        .sort((a, b) => b.sizeBytes - a.sizeBytes);
      return {
        items,
        totalBytes: items.reduce((sum, item) => sum + item.sizeBytes, 0),
        totalFiles: items.reduce((sum, item) => sum + item.fileCount, 0),
        startedAt,
        finishedAt: timestamp(),
        warnings: selected.flatMap((sample) => (sample.warning ? [sample.warning] : [])),
        kept,
      };
    });
  }

  AnalyzeAppDataInventory(): Promise<AppDataInventoryReport> {
    const startedAt = timestamp();
    const run = {
      operation: 'appdata_inventory' as const,
      phase: 'walking',
      targets: this.folders.map((entry) => entry.name),
      path: this.folders[0]?.path ?? '',
      files: this.folders.reduce((sum, entry) => sum + entry.files, 0),
      bytes: this.folders.reduce((sum, entry) => sum + entry.bytes, 0),
      totalsKnown: false,
      cancellable: false,
    };
    return this.tracked(run, 1400, () => {
      if (this.cancelled) throw new Error('analiz iptal edildi');
      const items: AppDataInventoryItem[] = this.folders
        .filter((entry) => !this.cleanedFolders.has(entry.path))
        .map((entry) => {
          const keptEntry = keepingEntry(this.keep, entry.path, '');
          const selectable = !keptEntry && ['safe_cache', 'removed_app_data', 'review'].includes(entry.classification);
          return {
            id: newId('appdata-item'),
            name: entry.name,
            path: entry.path,
            scope: entry.scope,
            sizeBytes: Math.round(entry.bytes),
            fileCount: entry.files,
            lastModified: daysAgo(entry.ageDays),
            ageDays: entry.ageDays,
            classification: entry.classification,
            confidence: entry.classification === 'review' ? 55 : 90,
            matchedSoftware: entry.matched ?? [],
            reasons: entry.reasons,
            warnings: entry.classification === 'cache_partial' ? ['Tarama 4 saniye sınırında durdu.'] : [],
            scanComplete: entry.classification !== 'cache_partial',
            deletionAllowed: selectable,
            selectable,
            recommendedAction: !selectable ? '' : entry.classification === 'safe_cache' ? 'delete_cache' : 'quarantine_leftover',
            keptReason: keptEntry ? keepReason(keptEntry) : '',
          };
        });
      this.inventory = { id: newId('appdata-inventory'), items };
      const sum = (filter: (item: AppDataInventoryItem) => boolean) =>
        items.filter(filter).reduce((total, item) => total + item.sizeBytes, 0);
      return {
        id: this.inventory.id,
        items,
        installedEvidenceCount: 148,
        desktopEvidenceCount: 121,
        packagedEvidenceCount: 27,
        totalBytes: sum(() => true),
        reviewBytes: sum((item) => item.classification === 'review'),
        safeCacheBytes: sum((item) => item.classification === 'safe_cache'),
        actionableBytes: sum((item) => item.selectable),
        safeCacheCount: items.filter((item) => item.classification === 'safe_cache').length,
        leftoverCount: items.filter((item) => item.classification === 'removed_app_data' || item.classification === 'review').length,
        startedAt,
        finishedAt: timestamp(),
        warnings: [],
      };
    });
  }

  GetSettings(): Promise<SettingsView> {
    return this.delay(60, () => this.settings());
  }

  AddKeepEntry(entry: KeepEntry): Promise<SettingsView> {
    return this.delay(120, () => {
      const value = entry.value.trim();
      if (value === '') throw new Error('koruma listesi öğesi boş olamaz');
      if (entry.kind === 'folder' && !/^([A-Za-z]:[\\/]|\\\\)/.test(value)) {
        throw new Error(`korunacak klasör tam bir Windows yolu olmalı (örneğin C:\\Users\\Ad\\Projeler): ${value}`);
      }
      if (entry.kind === 'rule' && !this.ruleByKey(value)) throw new Error(`bilinmeyen kural: ${value}`);
      const stored = { kind: entry.kind, value };
      if (!this.keep.some((known) => sameEntry(known, stored))) this.keep = [...this.keep, stored];
      return this.settings();
    });
  }

  RemoveKeepEntry(entry: KeepEntry): Promise<SettingsView> {
    return this.delay(120, () => {
      const at = this.keep.findIndex((known) => sameEntry(known, entry));
      if (at < 0) throw new Error(`koruma listesinde böyle bir öğe yok: ${entry.value}`);
      this.keep = this.keep.filter((_, index) => index !== at);
      return this.settings();
    });
  }

  SetQuarantineRetention(days: number): Promise<SettingsView> {
    return this.delay(120, () => {
      if (!Number.isInteger(days) || days < 0 || days > 3650) {
        throw new Error(`karantina saklama süresi 0 (kapalı) ile 3650 gün arasında olmalı: ${days}`);
      }
      this.retentionDays = days;
      if (days > 0 && this.retentionNoticeAt === '') this.retentionNoticeAt = timestamp();
      return this.settings();
    });
  }

  MarkRetentionNoticeShown(): Promise<SettingsView> {
    return this.delay(60, () => {
      if (this.retentionNoticeAt === '') this.retentionNoticeAt = timestamp();
      return this.settings();
    });
  }

  SetQuarantineLowSpace(gigabytes: number): Promise<SettingsView> {
    return this.delay(120, () => {
      if (!Number.isInteger(gigabytes) || gigabytes < 0 || gigabytes > 4096) {
        throw new Error(`düşük boş alan sınırı 0 (kapalı) ile 4096 GB arasında olmalı: ${gigabytes}`);
      }
      this.lowSpaceGigabytes = gigabytes;
      return this.settings();
    });
  }

  SetCategoryMinimumAge(entry: CategoryMinimumAge): Promise<SettingsView> {
    return this.delay(120, () => {
      if (!['Sistem', 'Tarayıcı', 'Uygulama', 'Geliştirici'].includes(entry.category)) {
        throw new Error(`en az yaş ayarı bilinmeyen bir kategori için verildi: ${entry.category}`);
      }
      if (!Number.isInteger(entry.days) || entry.days < 0 || entry.days > 3650) {
        throw new Error(`en az yaş 0 (kapalı) ile 3650 gün arasında olmalı: ${entry.days}`);
      }
      const others = this.minimumAges.filter((known) => known.category !== entry.category);
      this.minimumAges = entry.days > 0 ? [...others, { ...entry }] : others;
      return this.settings();
    });
  }

  /** Checks as the service does (schedule_settings.cpp, App::SetSchedule), with its texts; the sample has no task to register. */
  SetSchedule(given: ScheduleSettings): Promise<SettingsView> {
    return this.delay(150, () => {
      this.schedule = validSampleSchedule(given, this.rules);
      return this.settings();
    });
  }

  private settings(): SettingsView {
    return {
      keep: this.keep.map((entry) => ({ ...entry })),
      warnings: [],
      quarantineRetentionDays: this.retentionDays,
      retentionNoticeAt: this.retentionNoticeAt,
      quarantineLowSpaceGigabytes: this.lowSpaceGigabytes,
      categoryMinimumAges: this.minimumAges.map((entry) => ({ ...entry })),
      schedule: { ...this.schedule, ruleKeys: [...list(this.schedule.ruleKeys)] },
    };
  }

  PlanClean(request: CleanRequest): Promise<CleanPlan> {
    return this.delay(250, () => {
      const selected = request.ruleKeys.map((key) => {
        const sample = this.ruleByKey(key);
        if (!sample) throw new Error(`bilinmeyen kural: ${key}`);
        return sample;
      });
      // Kept targets are not planned; the analysis showed them as kept.
      const planned = selected.filter((sample) => !keepingEntry(this.keep, sample.paths?.[0] ?? '', sample.key));
      const needsAdmin = selected.some((sample) => sample.requiresAdmin);
      if (needsAdmin && selected.some((sample) => !sample.requiresAdmin)) {
        throw new Error('yönetici gerektiren ve gerektirmeyen hedefler aynı planda olamaz');
      }
      if (needsAdmin && !request.allowElevation) throw new Error('yönetici hedefleri için yükseltme izni gerekli');
      const actions: PlannedAction[] = planned.map((sample) => ({
        name: sample.name,
        ruleKey: sample.key,
        category: sample.category,
        path: sample.paths?.[0] ?? 'Tüm sürücüler',
        expectedBytes: Math.round(sample.bytes),
        expectedFiles: sample.files,
        risk: sample.risk,
        riskLabel: riskLabel(sample.risk),
        requiresAdmin: sample.requiresAdmin,
        reversible: request.quarantine && sample.reversible,
        status: sample.requiresAdmin ? 'admin' : 'ready',
        reason: sample.requiresAdmin
          ? 'Yönetici izniyle kalıcı olarak temizlenir.'
          : request.quarantine && sample.reversible
            ? 'Dosyalar karantinaya taşınır.'
            : 'Yeniden oluşturulan önbellek silinir.',
      }));
      const plan: CleanPlan = {
        id: newId('plan'),
        createdAt: timestamp(),
        actions,
        totalBytes: actions.reduce((sum, action) => sum + action.expectedBytes, 0),
        totalFiles: actions.reduce((sum, action) => sum + action.expectedFiles, 0),
        requiresElevation: needsAdmin,
        reversible: request.quarantine && selected.length > 0 && selected.every((sample) => sample.reversible),
        warnings: [],
      };
      this.plans.set(plan.id, { plan, request: { ...request, planId: '' } });
      return plan;
    });
  }

  Clean(request: CleanRequest): Promise<CleanResult> {
    const planned = list(this.plans.get(request.planId)?.plan.actions);
    const run = {
      operation: 'clean' as const,
      phase: request.quarantine ? 'moving' : 'deleting',
      targets: planned.map((action) => action.name),
      path: planned[0]?.path ?? '',
      files: planned.reduce((sum, action) => sum + action.expectedFiles, 0),
      bytes: planned.reduce((sum, action) => sum + action.expectedBytes, 0),
      totalsKnown: true,
      cancellable: true,
    };
    return this.tracked(run, 1300, (stoppedAt) => {
      const stored = this.plans.get(request.planId);
      this.plans.delete(request.planId);
      if (!stored) throw new Error('temizlik planı bulunamadı veya süresi doldu');
      // A stop keeps the targets begun before it; the others stay where they are.
      const all = list(stored.plan.actions);
      const taken = stoppedAt === null ? all.length : Math.min(all.length, Math.ceil(stoppedAt * all.length));
      const actions: ActionResult[] = [];
      let quarantinedBytes = 0;
      let quarantinedFiles = 0;
      const quarantinedNames: string[] = [];
      const warnings: string[] = [];
      const jobId = newId('job');
      for (const planned of all.slice(0, taken)) {
        const sample = this.ruleByKey(planned.ruleKey);
        if (!sample) continue;
        const failed = sample.lockedFailures ?? 0;
        const bytes = Math.round(sample.bytes);
        const files = Math.max(0, sample.files - failed);
        if (failed > 0) warnings.push(`${sample.name}: ${failed} dosya silinemedi.`);
        if (planned.reversible) {
          quarantinedBytes += bytes;
          quarantinedFiles += files;
          quarantinedNames.push(sample.name);
        }
        actions.push({
          name: sample.name,
          ok: failed === 0,
          message: planned.reversible ? `${files} dosya karantinaya taşındı.` : `${files} dosya silindi.`,
          deletedFiles: files,
          freedBytes: planned.reversible ? 0 : bytes,
          quarantinedBytes: planned.reversible ? bytes : 0,
          failed,
          status: failed === 0 ? 'completed' : 'failed',
          requiresAdmin: sample.requiresAdmin,
          reversible: planned.reversible,
          rollbackId: planned.reversible ? jobId : '',
          skipped: false,
        });
        // What was cleaned is small on the next analysis, as on a real machine.
        sample.bytes = Math.round(sample.bytes * 0.02);
        sample.files = Math.ceil(sample.files * 0.02);
      }
      const rollbackReady = quarantinedBytes > 0;
      if (rollbackReady) {
        this.jobs.unshift({
          id: jobId,
          createdAt: timestamp(),
          totalBytes: quarantinedBytes,
          totalFiles: quarantinedFiles,
          entryCount: quarantinedNames.length,
          targetNames: quarantinedNames,
          orphan: false,
        });
      }
      const failed = actions.reduce((sum, action) => sum + action.failed, 0);
      const left = all.length - taken;
      if (stoppedAt !== null) warnings.push(`Temizlik kullanıcı isteğiyle durduruldu; ${left} hedef işlenmedi.`);
      const result: CleanResult = {
        deletedFiles: actions.reduce((sum, action) => sum + action.deletedFiles, 0),
        freedBytes: actions.reduce((sum, action) => sum + action.freedBytes, 0),
        quarantinedBytes,
        failed,
        ok: failed === 0 && stoppedAt === null,
        partial: failed > 0 || stoppedAt !== null,
        warnings,
        actions,
        rollbackId: rollbackReady ? jobId : '',
        rollbackReady,
      };
      this.record(result);
      return result;
    });
  }

  private record(result: CleanResult): void {
    this.history.unshift({
      id: this.nextHistoryId++,
      cleanedAt: timestamp(),
      freedBytes: result.freedBytes,
      quarantinedBytes: result.quarantinedBytes,
      deletedFiles: result.deletedFiles,
      failed: result.failed,
      rollbackId: result.rollbackId,
      ok: result.ok,
      partial: result.partial,
      warnings: [...list(result.warnings)],
      rollbackState: result.rollbackId ? 'held' : 'none',
      rollbackResolvedAt: '',
    });
  }

  private takeJob(jobId: string): StoredJob {
    const job = this.jobs.find((candidate) => candidate.id === jobId);
    if (!job) throw new Error('karantina kaydı bulunamadı');
    return job;
  }

  /** The rows of a job that was restored or purged keep what their clean did. */
  private settleHistory(jobId: string, freed: number, state: 'restored' | 'purged'): void {
    for (const row of this.history) {
      if (row.rollbackId !== jobId) continue;
      row.freedBytes += freed;
      row.rollbackId = '';
      row.rollbackState = state;
      row.rollbackResolvedAt = timestamp();
    }
  }

  private jobRun(operation: OperationKind, jobId: string) {
    const job = this.jobs.find((candidate) => candidate.id === jobId);
    return {
      operation,
      phase: operation === 'restore' ? 'restoring' : 'deleting',
      targets: list(job?.targetNames),
      path: '',
      files: job?.totalFiles ?? 0,
      bytes: job?.totalBytes ?? 0,
      totalsKnown: job !== undefined,
      cancellable: false,
    };
  }

  RestoreQuarantine(jobId: string): Promise<CleanResult> {
    return this.tracked(this.jobRun('restore', jobId), 900, () => {
      const job = this.takeJob(jobId);
      if (job.orphan) throw new Error(damagedRecord);
      this.jobs = this.jobs.filter((candidate) => candidate !== job);
      this.settleHistory(jobId, 0, 'restored');
      return {
        deletedFiles: 0,
        freedBytes: 0,
        quarantinedBytes: 0,
        failed: 0,
        ok: true,
        partial: false,
        warnings: [],
        actions: (job.targetNames ?? []).map((name) => ({
          name,
          ok: true,
          message: 'Geri alındı.',
          deletedFiles: 0,
          freedBytes: 0,
          quarantinedBytes: 0,
          failed: 0,
          status: 'restored',
          requiresAdmin: false,
          reversible: true,
          rollbackId: jobId,
          skipped: false,
        })),
        rollbackId: jobId,
        rollbackReady: false,
      };
    });
  }

  PurgeQuarantine(jobId: string): Promise<CleanResult> {
    return this.purgeJob(jobId, false);
  }

  PurgeUnreadableQuarantine(jobId: string): Promise<CleanResult> {
    return this.purgeJob(jobId, true);
  }

  /** The ordinary purge refuses a damaged record; the confirmed one takes only such a job. */
  private purgeJob(jobId: string, unreadable: boolean): Promise<CleanResult> {
    return this.tracked(this.jobRun('purge', jobId), 700, () => {
      const job = this.takeJob(jobId);
      if (job.orphan && !unreadable) throw new Error(damagedRecord);
      if (!job.orphan && unreadable) {
        throw new Error('bu karantina kaydı okunabiliyor; geri alınabilir ya da olağan yoldan kalıcı silinebilir');
      }
      this.jobs = this.jobs.filter((candidate) => candidate !== job);
      this.settleHistory(jobId, job.totalBytes, 'purged');
      const name = job.orphan ? 'Yetim karantinayı kalıcı sil' : 'Karantinayı kalıcı sil';
      const message = job.orphan
        ? `${job.totalFiles} yetim karantina dosyası kalıcı olarak silindi.`
        : `${job.totalFiles} karantina dosyası kalıcı olarak silindi.`;
      return {
        deletedFiles: job.totalFiles,
        freedBytes: job.totalBytes,
        quarantinedBytes: 0,
        failed: 0,
        ok: true,
        partial: false,
        warnings: [],
        actions: [
          {
            name,
            ok: true,
            message,
            deletedFiles: job.totalFiles,
            freedBytes: job.totalBytes,
            quarantinedBytes: 0,
            failed: 0,
            status: 'completed',
            requiresAdmin: false,
            reversible: false,
            rollbackId: '',
            skipped: false,
          },
        ],
        rollbackId: jobId,
        rollbackReady: false,
      };
    });
  }

  ClearCleanHistory(): Promise<void> {
    return this.delay(300, () => {
      if (this.jobs.length > 0) throw new Error('aktif karantina kayıtları varken temizlik geçmişi silinemez');
      this.history = [];
    });
  }

  PlanAppDataCleanup(request: AppDataCleanupRequest): Promise<AppDataCleanupPlan> {
    return this.delay(500, () => {
      if (!this.inventory || this.inventory.id !== request.inventoryId) {
        throw new Error('AppData envanteri bulunamadı veya süresi doldu');
      }
      const items = request.itemIds.map((id) => {
        const item = this.inventory?.items.find((candidate) => candidate.id === id);
        if (!item || !item.selectable) throw new Error('seçilen AppData öğesi artık temizlenemez');
        return item;
      });
      const actions: AppDataCleanupAction[] = items.map((item) => {
        const reversible = item.recommendedAction === 'quarantine_leftover';
        return {
          itemId: item.id,
          name: item.name,
          path: item.path,
          action: item.recommendedAction,
          expectedBytes: item.sizeBytes,
          expectedFiles: item.fileCount,
          reversible,
          requiresAdmin: false,
          reason: reversible ? 'Kaldırılmış uygulama verisi karantinaya taşınır' : 'Doğrulanmış önbellek silinir',
        };
      });
      const permanentBytes = actions.filter((a) => !a.reversible).reduce((sum, a) => sum + a.expectedBytes, 0);
      const quarantineBytes = actions.filter((a) => a.reversible).reduce((sum, a) => sum + a.expectedBytes, 0);
      const plan: AppDataCleanupPlan = {
        id: newId('appdata-plan'),
        inventoryId: request.inventoryId,
        createdAt: timestamp(),
        actions,
        totalBytes: permanentBytes + quarantineBytes,
        totalFiles: actions.reduce((sum, action) => sum + action.expectedFiles, 0),
        permanentBytes,
        quarantineBytes,
        containsPermanent: actions.some((action) => !action.reversible),
        warnings: items.some((item) => item.classification === 'review')
          ? ['Sahipliği belirsiz öğeler yalnızca geri alınabilir alana taşınır.']
          : [],
      };
      this.appDataPlans.set(plan.id, plan);
      return plan;
    });
  }

  CleanAppData(request: AppDataCleanupRequest): Promise<CleanResult> {
    const planned = list(this.appDataPlans.get(request.planId)?.actions);
    const run = {
      operation: 'appdata_clean' as const,
      phase: 'moving',
      targets: planned.map((action) => action.name),
      path: planned[0]?.path ?? '',
      files: planned.reduce((sum, action) => sum + action.expectedFiles, 0),
      bytes: planned.reduce((sum, action) => sum + action.expectedBytes, 0),
      totalsKnown: true,
      cancellable: false,
    };
    return this.tracked(run, 1500, () => {
      const plan = this.appDataPlans.get(request.planId);
      this.appDataPlans.delete(request.planId);
      if (!plan) throw new Error('AppData planı bulunamadı veya süresi doldu');
      const jobId = newId('job');
      const moved = (plan.actions ?? []).filter((action) => action.reversible);
      for (const action of plan.actions ?? []) this.cleanedFolders.add(action.path);
      if (plan.quarantineBytes > 0) {
        this.jobs.unshift({
          id: jobId,
          createdAt: timestamp(),
          totalBytes: plan.quarantineBytes,
          totalFiles: moved.reduce((sum, action) => sum + action.expectedFiles, 0),
          entryCount: moved.length,
          targetNames: moved.map((action) => action.name),
          orphan: false,
        });
      }
      const result: CleanResult = {
        deletedFiles: plan.totalFiles,
        freedBytes: plan.permanentBytes,
        quarantinedBytes: plan.quarantineBytes,
        failed: 0,
        ok: true,
        partial: false,
        warnings: [],
        actions: (plan.actions ?? []).map((action) => ({
          name: action.name,
          ok: true,
          message: action.reversible ? 'Karantinaya taşındı.' : 'Önbellek silindi.',
          deletedFiles: action.expectedFiles,
          freedBytes: action.reversible ? 0 : action.expectedBytes,
          quarantinedBytes: action.reversible ? action.expectedBytes : 0,
          failed: 0,
          status: 'completed',
          requiresAdmin: false,
          reversible: action.reversible,
          rollbackId: action.reversible ? jobId : '',
          skipped: false,
        })),
        rollbackId: plan.quarantineBytes > 0 ? jobId : '',
        rollbackReady: plan.quarantineBytes > 0,
      };
      this.record(result);
      return result;
    });
  }
}
