import { formatCount, formatSize } from '../format';
import { defaultSelection, rulesOfScope, type ScanMode, type ScopeKey } from '../logic/scopes';
import { loadSettings, saveSetting, settingKeys, type ThemeId } from '../logic/settings';
import {
  combinePreview,
  fixedCleanOptions,
  mergeResults,
  samePlan,
  splitStages,
  type CleanOptions,
  type CleanWorkflow,
  type PlannedStage,
} from '../logic/stages';
import { preselectedAppData } from '../logic/summary';
import {
  list,
  type AppDataCleanupPlan,
  type AppDataInventoryReport,
  type CleanerApi,
  type CleanHistoryEntry,
  type CleanResult,
  type DashboardData,
  type QuarantineInventory,
  type ScanReport,
} from '../types';

export type Screen = 'dashboard' | 'reports' | 'settings';
export type ScanPhase = 'idle' | 'scanning' | 'complete' | 'error';
export type AppDataPhase = 'idle' | 'inventory' | 'planning' | 'cleaning';
export type ToastTone = 'success' | 'info' | 'warning' | 'error';

export interface Activity {
  phase: 'idle' | 'preparing' | 'processing' | 'finalizing';
  title: string;
  detail: string;
  step: number;
  totalSteps: 3;
  batchLabel: string;
  targetNames: string[];
}

export const idleActivity: Activity = {
  phase: 'idle',
  title: '',
  detail: '',
  step: 0,
  totalSteps: 3,
  batchLabel: '',
  targetNames: [],
};

export interface Toast {
  id: number;
  tone: ToastTone;
  title: string;
  description?: string;
}

export type ConfirmKind = 'clearHistory' | 'clearHistoryWithQuarantine' | 'purgeAll' | 'purgeJob';

export interface ConfirmRequest {
  kind: ConfirmKind;
  title: string;
  description: string;
  summary: string;
  confirmLabel: string;
  jobId?: string;
}

export interface Dialogs {
  cleanConfirm: boolean;
  confirm: ConfirmRequest | null;
  details: boolean;
  review: boolean;
  scope: ScopeKey | null;
  about: boolean;
}

export interface AppState {
  screen: Screen;
  theme: ThemeId;
  scanMode: ScanMode;
  includeAppData: boolean;
  dashboard: DashboardData | null;
  history: CleanHistoryEntry[];
  quarantine: QuarantineInventory;
  selectedRuleKeys: ReadonlySet<string>;
  scan: ScanReport | null;
  scanPhase: ScanPhase;
  analysisWarnings: string[];
  workflow: CleanWorkflow | null;
  appDataInventory: AppDataInventoryReport | null;
  selectedAppDataItems: ReadonlySet<string>;
  appDataPlan: AppDataCleanupPlan | null;
  appDataPhase: AppDataPhase;
  lastClean: CleanResult | null;
  hasCompletedClean: boolean;
  busy: boolean;
  planning: boolean;
  statusLine: string;
  scanProgress: number;
  cleanProgress: number;
  activity: Activity;
  toasts: Toast[];
  dialogs: Dialogs;
}

const closedDialogs: Dialogs = {
  cleanConfirm: false,
  confirm: null,
  details: false,
  review: false,
  scope: null,
  about: false,
};

/** Everything an analysis produced; cleared whenever the selection or the system changed. */
const clearedAnalysis = {
  scan: null,
  workflow: null,
  appDataInventory: null,
  selectedAppDataItems: new Set<string>(),
  appDataPlan: null,
  analysisWarnings: [],
  scanProgress: 0,
  scanPhase: 'idle',
} satisfies Partial<AppState>;

export const minimumAnalysisMs = 1800;
export const toastMs = 3500;

type Listener = () => void;
type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

type Outcome<T> = { ok: true; value: T } | { ok: false; error: string } | undefined;

async function settle<T>(promise: Promise<T>): Promise<Outcome<T>> {
  try {
    return { ok: true, value: await promise };
  } catch (error) {
    return { ok: false, error: errorText(error) };
  }
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * The page's state and the workflows that drive the service object. Components
 * read the state and call the methods; nothing else changes the state.
 */
export class Controller {
  private current: AppState;
  private readonly listeners = new Set<Listener>();
  private analysisGeneration = 0;
  private loadedOnce = false;
  private nextToastId = 1;
  private scanTimer: ReturnType<typeof setInterval> | undefined;
  private cleanTimer: ReturnType<typeof setInterval> | undefined;
  private readonly options: CleanOptions;

  constructor(
    private readonly api: CleanerApi,
    private readonly storage?: Storage,
    options: CleanOptions = fixedCleanOptions,
  ) {
    this.options = options;
    const settings = loadSettings(storage);
    this.current = {
      screen: 'dashboard',
      theme: settings.theme,
      scanMode: settings.scanMode,
      includeAppData: settings.includeAppData,
      dashboard: null,
      history: [],
      quarantine: { jobs: [], totalBytes: 0, warnings: [] },
      selectedRuleKeys: new Set(),
      ...clearedAnalysis,
      appDataPhase: 'idle',
      lastClean: null,
      hasCompletedClean: false,
      busy: false,
      planning: false,
      statusLine: 'Sistem hazır',
      cleanProgress: 0,
      activity: idleActivity,
      toasts: [],
      dialogs: closedDialogs,
    };
  }

  get state(): AppState {
    return this.current;
  }

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): AppState => this.current;

  private set(patch: Partial<AppState>): void {
    const previous = this.current;
    this.current = { ...previous, ...patch };
    if (this.current.theme !== previous.theme) saveSetting(this.storage, settingKeys.theme, this.current.theme);
    if (this.current.scanMode !== previous.scanMode) saveSetting(this.storage, settingKeys.scanMode, this.current.scanMode);
    if (this.current.includeAppData !== previous.includeAppData) {
      saveSetting(this.storage, settingKeys.includeAppData, String(this.current.includeAppData));
    }
    for (const listener of this.listeners) listener();
  }

  private rules() {
    return list(this.current.dashboard?.rules);
  }

  // ---- toasts and dialogs -------------------------------------------------

  toast(tone: ToastTone, title: string, description?: string): void {
    const id = this.nextToastId++;
    this.set({ toasts: [...this.current.toasts, { id, tone, title, description }] });
    setTimeout(() => this.dismissToast(id), toastMs);
  }

  dismissToast(id: number): void {
    if (!this.current.toasts.some((toast) => toast.id === id)) return;
    this.set({ toasts: this.current.toasts.filter((toast) => toast.id !== id) });
  }

  openDialog<K extends keyof Dialogs>(name: K, value: Dialogs[K]): void {
    this.set({ dialogs: { ...this.current.dialogs, [name]: value } });
  }

  closeDialog(name: keyof Dialogs): void {
    this.set({ dialogs: { ...this.current.dialogs, [name]: closedDialogs[name] } });
  }

  // ---- settings and navigation --------------------------------------------

  setScreen(screen: Screen): void {
    this.set({ screen });
  }

  setTheme(theme: ThemeId): void {
    this.set({ theme });
  }

  setScanMode(mode: ScanMode): void {
    if (mode === 'custom') {
      this.set({ scanMode: mode });
      return;
    }
    this.set({
      ...clearedAnalysis,
      scanMode: mode,
      selectedRuleKeys: defaultSelection(this.rules(), mode),
      includeAppData: mode === 'recommended',
    });
  }

  toggleRule(key: string): void {
    const selected = new Set(this.current.selectedRuleKeys);
    if (selected.has(key)) selected.delete(key);
    else selected.add(key);
    this.set({ ...clearedAnalysis, scanMode: 'custom', selectedRuleKeys: selected });
  }

  setScopeSelected(scope: ScopeKey, on: boolean): void {
    const selected = new Set(this.current.selectedRuleKeys);
    for (const rule of rulesOfScope(this.rules(), scope)) {
      if (on) selected.add(rule.key);
      else selected.delete(rule.key);
    }
    this.set({ ...clearedAnalysis, scanMode: 'custom', selectedRuleKeys: selected });
  }

  toggleIncludeAppData(): void {
    this.set({ ...clearedAnalysis, scanMode: 'custom', includeAppData: !this.current.includeAppData });
  }

  /** "Ana Ekrana Dön": back to the ready view; the page remembers that a clean was done. */
  dismissResult(): void {
    this.set({ ...clearedAnalysis, lastClean: null });
  }

  // ---- progress estimates --------------------------------------------------

  private startScanEstimate(): void {
    this.stopScanEstimate();
    this.set({ scanProgress: 6 });
    this.scanTimer = setInterval(() => {
      const p = this.current.scanProgress;
      this.set({ scanProgress: Math.min(92, p + Math.max(1, Math.round((92 - p) / 12))) });
    }, 220);
  }

  private stopScanEstimate(): void {
    if (this.scanTimer !== undefined) clearInterval(this.scanTimer);
    this.scanTimer = undefined;
  }

  private startCleanEstimate(start = 6, ceiling = 92): void {
    this.stopCleanEstimate();
    this.set({ cleanProgress: start });
    this.cleanTimer = setInterval(() => {
      const p = this.current.cleanProgress;
      this.set({ cleanProgress: Math.min(ceiling, p + Math.max(1, Math.round((ceiling - p) / 10))) });
    }, 180);
  }

  private stopCleanEstimate(end?: number): void {
    if (this.cleanTimer !== undefined) clearInterval(this.cleanTimer);
    this.cleanTimer = undefined;
    if (end !== undefined) this.set({ cleanProgress: end });
  }

  // ---- load -----------------------------------------------------------------

  async load(): Promise<void> {
    try {
      const [dashboard, history, quarantine] = await Promise.all([
        this.api.GetDashboard(),
        this.api.GetCleanHistory(20),
        this.api.GetQuarantineJobs(),
      ]);
      const rules = list(dashboard.rules);
      let selectedRuleKeys: ReadonlySet<string>;
      let includeAppData = this.current.includeAppData;
      if (!this.loadedOnce) {
        this.loadedOnce = true;
        selectedRuleKeys = defaultSelection(rules, this.current.scanMode);
        if (this.current.scanMode === 'recommended') includeAppData = true;
        if (this.current.scanMode === 'quick') includeAppData = false;
      } else {
        const known = new Set(rules.map((rule) => rule.key));
        selectedRuleKeys = new Set([...this.current.selectedRuleKeys].filter((key) => known.has(key)));
      }
      this.set({
        dashboard,
        history: list(history),
        quarantine: { jobs: list(quarantine.jobs), totalBytes: quarantine.totalBytes, warnings: list(quarantine.warnings) },
        selectedRuleKeys,
        includeAppData,
        statusLine: 'Sistem hazır',
      });
    } catch (error) {
      this.set({ statusLine: 'Bağlantı hatası' });
      this.toast('error', 'Dashboard yüklenemedi', errorText(error));
    }
  }

  // ---- analysis ---------------------------------------------------------------

  async analyze(): Promise<void> {
    const generation = ++this.analysisGeneration;
    this.set({ screen: 'dashboard' });
    const known = new Set(this.rules().map((rule) => rule.key));
    const ruleKeys = [...this.current.selectedRuleKeys].filter((key) => known.has(key));
    const withAppData = this.current.includeAppData;
    if (ruleKeys.length === 0 && !withAppData) {
      this.set({ scanPhase: 'error', statusLine: 'Hedef seçilmedi' });
      this.toast('warning', 'Analiz için en az bir hedef seçin.');
      return;
    }

    this.set({
      busy: true,
      scanPhase: 'scanning',
      analysisWarnings: [],
      statusLine: withAppData ? 'Sistem ve AppData analiz ediliyor' : 'Analiz çalışıyor',
      ...(withAppData
        ? { appDataPhase: 'inventory', appDataInventory: null, selectedAppDataItems: new Set<string>(), appDataPlan: null }
        : {}),
    });
    const startedAt = Date.now();
    const isCurrent = () => generation === this.analysisGeneration;
    const waitMinimum = () => sleep(Math.max(0, minimumAnalysisMs - (Date.now() - startedAt)));
    this.startScanEstimate();

    try {
      await this.api.BeginAnalysis();
      const [scanOutcome, inventoryOutcome] = await Promise.all([
        ruleKeys.length > 0 ? settle(this.api.Analyze(ruleKeys)) : Promise.resolve(undefined),
        withAppData ? settle(this.api.AnalyzeAppDataInventory()) : Promise.resolve(undefined),
      ]);
      await waitMinimum();
      if (!isCurrent()) return;

      const scan = scanOutcome?.ok ? scanOutcome.value : null;
      const inventory = inventoryOutcome?.ok ? inventoryOutcome.value : null;
      const scanError = scanOutcome && !scanOutcome.ok ? scanOutcome.error : undefined;
      const inventoryError = inventoryOutcome && !inventoryOutcome.ok ? inventoryOutcome.error : undefined;
      if (!scan && !inventory) throw new Error(scanError ?? inventoryError ?? '');

      this.stopScanEstimate();
      const warnings = [
        ...new Set([
          ...list(scan?.warnings),
          ...list(inventory?.warnings),
          ...(scanError !== undefined ? [`Seçili sistem hedefleri incelenemedi: ${scanError}`] : []),
          ...(inventoryError !== undefined ? [`AppData incelenemedi: ${inventoryError}`] : []),
        ]),
      ];
      this.set({
        ...(inventory ? { appDataInventory: inventory, selectedAppDataItems: preselectedAppData(inventory) } : {}),
        scan,
        scanProgress: 100,
        scanPhase: 'complete',
        analysisWarnings: warnings,
        statusLine: warnings.length > 0 ? 'Analiz uyarılarla tamamlandı' : 'Analiz tamamlandı',
      });

      if (scanError !== undefined) {
        this.toast('warning', 'AppData analizi tamamlandı; seçili sistem hedefleri incelenemedi', scanError);
      } else if (inventoryError !== undefined) {
        this.toast('warning', 'Ana analiz tamamlandı; AppData incelenemedi', inventoryError);
      } else if (warnings.length > 0) {
        this.toast('warning', 'Analiz uyarılarla tamamlandı', `${warnings.length} erişim veya sınıflandırma uyarısı var.`);
      } else {
        const found: string[] = [];
        if (scan) found.push(`${formatSize(scan.totalBytes)} alan ve ${formatCount(scan.totalFiles)} dosya`);
        if (inventory) found.push(`${formatCount(inventory.leftoverCount)} kaldırılmış/eskimiş AppData adayı`);
        this.toast('success', 'Analiz tamamlandı', `${found.join('; ')} bulundu.`);
      }
    } catch (error) {
      await waitMinimum();
      if (!isCurrent()) return;
      const message = errorText(error);
      this.stopScanEstimate();
      this.set({ scanProgress: 0, scanPhase: 'error', analysisWarnings: [message], statusLine: 'Analiz başarısız' });
      this.toast('error', 'Analiz çalıştırılamadı', message);
    } finally {
      if (isCurrent()) {
        this.set({ busy: false, ...(withAppData ? { appDataPhase: 'idle' } : {}) });
      }
    }
  }

  async cancelAnalysis(): Promise<void> {
    this.analysisGeneration++;
    this.stopScanEstimate();
    this.set({
      ...clearedAnalysis,
      busy: false,
      appDataPhase: 'idle',
      statusLine: 'Analiz kullanıcı tarafından iptal edildi',
    });
    this.toast('info', 'Analiz iptal edildi', 'Hiçbir dosya değiştirilmedi.');
    try {
      await this.api.CancelAnalysis();
    } catch (error) {
      this.toast('warning', 'Arka plan analizi durdurulamadı', errorText(error));
    }
  }

  // ---- the two-stage clean ----------------------------------------------------

  async planClean(): Promise<void> {
    const state = this.current;
    if (state.busy || state.planning) return;
    if (!state.scan || state.scanPhase !== 'complete') {
      this.toast('warning', 'Temizlikten önce güncel bir tarama çalıştırın.');
      return;
    }
    if (state.selectedRuleKeys.size === 0) {
      this.toast('warning', 'Temizlik için en az bir hedef seçin.');
      return;
    }
    const stages = splitStages(this.rules(), state.selectedRuleKeys, this.options);
    if (stages.length === 0) {
      this.toast('error', 'Seçili hedefler planlanamadı', 'Hedef listesini yenileyip tekrar analiz edin.');
      return;
    }
    if (stages.some((stage) => stage.kind === 'admin') && !this.options.allowElevation) {
      this.toast(
        'warning',
        'Yönetici aşaması için izin kapalı',
        'Bakım işlemlerinde yönetici yetkisi iznini açın veya yönetici hedeflerini seçimden çıkarın.',
      );
      return;
    }
    const twoStages = stages.length > 1;
    this.set({ planning: true, statusLine: twoStages ? 'Güvenli aşamalar planlanıyor' : 'Temizlik planı hazırlanıyor' });
    try {
      const plans = await Promise.all(stages.map((stage) => this.api.PlanClean(stage.request)));
      const planned: PlannedStage[] = stages.map((stage, index) => ({ ...stage, plan: plans[index] }));
      const workflow: CleanWorkflow = { stages: planned, preview: combinePreview(planned, new Date().toISOString()) };
      this.set({
        workflow,
        dialogs: { ...this.current.dialogs, cleanConfirm: true },
        statusLine: twoStages ? 'İki aşamalı temizlik planı hazır' : 'Temizlik planı hazır',
      });
    } catch (error) {
      this.toast('error', 'Temizlik planı hazırlanamadı', errorText(error));
      this.set({ statusLine: 'Temizlik planı hazırlanamadı' });
    } finally {
      this.set({ planning: false });
    }
  }

  /** "Vazgeç" in the clean confirmation: the previewed plan is dropped unused. */
  cancelCleanConfirm(): void {
    if (this.current.busy) return;
    this.set({ workflow: null, dialogs: { ...this.current.dialogs, cleanConfirm: false } });
  }

  async runClean(): Promise<void> {
    const workflow = this.current.workflow;
    if (!workflow || this.current.busy) return;
    const stages = workflow.stages;
    const n = stages.length;
    const previewActions = list(workflow.preview.actions);
    this.set({
      busy: true,
      cleanProgress: 0,
      dialogs: { ...this.current.dialogs, cleanConfirm: false },
      activity: {
        phase: 'preparing',
        title: 'Temizlik hazırlanıyor',
        detail: 'Seçilen hedefler değişikliğe karşı son kez doğrulanıyor.',
        step: 1,
        totalSteps: 3,
        batchLabel: `${previewActions.length} hedef`,
        targetNames: previewActions.map((action) => action.name),
      },
      statusLine: n > 1 ? 'Güvenli temizlik aşamaları çalışıyor' : 'Temizlik çalışıyor',
    });

    const results: CleanResult[] = [];
    let stageTitle: string | undefined;
    try {
      for (let i = 0; i < n; i++) {
        const stage = stages[i];
        stageTitle = stage.title;
        const start = (100 * i) / n + 3;
        this.startCleanEstimate(start, Math.max(start, (100 * (i + 1)) / n - 4));
        this.set({
          activity: {
            phase: 'preparing',
            title: `${stage.title} doğrulanıyor`,
            detail: 'Dosya yolları ve güvenlik kuralları işlemden hemen önce yeniden kontrol ediliyor.',
            step: 1,
            totalSteps: 3,
            batchLabel: `${i + 1}/${n} işlem grubu`,
            targetNames: list(stage.plan.actions).map((action) => action.name),
          },
          statusLine: `${stage.title} çalışıyor (${i + 1}/${n})`,
        });

        const fresh = await this.api.PlanClean({ ...stage.request, planId: '' });
        if (!samePlan(fresh, stage.plan)) {
          throw new Error(`${stage.title} hedefleri önizlemeden sonra değişti; planı yeniden gözden geçirin.`);
        }
        const userStage = stage.kind === 'user';
        this.set({
          activity: {
            ...this.current.activity,
            phase: 'processing',
            step: 2,
            title: userStage ? 'Dosyalar güvenli alana taşınıyor' : 'Windows temizliği uygulanıyor',
            detail: userStage
              ? 'Geri alınabilir hedefler karantinaya taşınıyor; kilitli dosyalar güvenle atlanıyor.'
              : 'Yönetici izni verilen sistem hedefleri Windows kurallarıyla temizleniyor.',
            targetNames: list(fresh.actions).map((action) => action.name),
          },
        });
        results.push(await this.api.Clean({ ...stage.request, planId: fresh.id }));
        this.stopCleanEstimate((100 * (i + 1)) / n);
      }

      const merged = mergeResults(results);
      this.set({
        activity: {
          phase: 'finalizing',
          title: 'Temizlik sonucu doğrulanıyor',
          detail: 'Gerçek açılan alan ve geri alınabilir karantina kaydı hesaplanıyor.',
          step: 3,
          totalSteps: 3,
          batchLabel: `${n}/${n} işlem grubu`,
          targetNames: this.current.activity.targetNames,
        },
        lastClean: merged,
        hasCompletedClean: true,
        cleanProgress: 100,
      });
      await this.load();
      this.set({ ...clearedAnalysis, statusLine: merged.ok ? 'Temizlik tamamlandı' : 'Temizlik kısmen tamamlandı' });
      if (!merged.ok) {
        this.toast('warning', 'Temizlik kısmen tamamlandı', list(merged.warnings)[0] ?? 'Bazı işlemler başarısız oldu.');
      }
    } catch (error) {
      const message = `${stageTitle ?? 'Temizlik aşaması'} tamamlanamadı: ${errorText(error)}`;
      this.stopCleanEstimate((100 * results.length) / n);
      if (results.length > 0) {
        const merged = mergeResults(results, message);
        this.set({ lastClean: merged, hasCompletedClean: true });
        await this.load();
        this.set({ ...clearedAnalysis, statusLine: 'Temizlik kısmen tamamlandı' });
        this.toast('warning', 'Temizlik kısmen tamamlandı', message);
      } else {
        this.set({ statusLine: 'Temizlik başarısız' });
        this.toast('error', 'Temizlik çalıştırılamadı', message);
      }
    } finally {
      this.stopCleanEstimate();
      this.set({ workflow: null, activity: idleActivity, busy: false });
    }
  }

  // ---- quarantine -----------------------------------------------------------

  async restore(jobId: string): Promise<void> {
    await this.runJobOperation({
      processing: {
        title: 'Dosyalar geri getiriliyor',
        detail: 'Karantinadaki dosyalar doğrulanıp eski konumlarına taşınıyor.',
        batchLabel: 'Geri alma işlemi',
      },
      statusLine: 'Geri alma çalışıyor',
      call: () => this.api.RestoreQuarantine(jobId),
      finalizing: { title: 'Geri alma doğrulanıyor', detail: 'Dosya konumları ve karantina kaydı güncelleniyor.' },
      onOk: () => {
        const last = this.current.lastClean;
        if (last && last.rollbackId === jobId) {
          this.set({ lastClean: { ...last, quarantinedBytes: 0, rollbackId: '', rollbackReady: false } });
        }
        this.set({ statusLine: 'Geri alma tamamlandı' });
      },
      okToast: () => ['Temizlik geri alındı', 'Karantinadaki dosyalar eski konumlarına taşındı.'],
      partialToast: (result) => [
        'Geri alma kısmen tamamlandı',
        list(result.warnings)[0] ?? 'Bazı dosyalar geri alınamadı.',
      ],
      failed: (error) => {
        this.set({ statusLine: 'Geri alma başarısız' });
        this.toast('error', 'Geri alma çalıştırılamadı', errorText(error));
      },
    });
  }

  async purge(jobId: string): Promise<void> {
    await this.runJobOperation({
      processing: {
        title: 'Disk alanı boşaltılıyor',
        detail: 'Doğrulanmış karantina dosyaları kalıcı olarak kaldırılıyor.',
        batchLabel: 'Karantina temizliği',
      },
      statusLine: 'Karantina kalıcı olarak siliniyor',
      call: () => this.api.PurgeQuarantine(jobId),
      finalizing: {
        title: 'Boş alan doğrulanıyor',
        detail: 'Gerçek disk kazanımı ölçülüp geçmiş kaydı güncelleniyor.',
      },
      onOk: (result) => {
        const last = this.current.lastClean;
        if (last && last.rollbackId === jobId) {
          this.set({
            lastClean: {
              ...last,
              freedBytes: last.freedBytes + result.freedBytes,
              quarantinedBytes: 0,
              rollbackId: '',
              rollbackReady: false,
            },
          });
        }
        this.set({ statusLine: 'Karantina kalıcı olarak silindi' });
      },
      okToast: (result) => ['Karantina temizlendi', `${formatSize(result.freedBytes)} alan açıldı.`],
      partialToast: (result) => [
        'Karantina kısmen temizlendi',
        list(result.warnings)[0] ?? 'Bazı dosyalar silinemedi.',
      ],
      failed: () => {
        this.set({ statusLine: 'Karantina temizlenemedi' });
        this.toast('error', 'Karantina temizlenemedi');
      },
    });
  }

  /**
   * The shared course of a restore or a purge: the progress card, the call,
   * the lists reloaded whatever the outcome, and one toast.
   */
  private async runJobOperation(op: {
    processing: { title: string; detail: string; batchLabel: string };
    statusLine: string;
    call: () => Promise<CleanResult>;
    finalizing: { title: string; detail: string };
    onOk: (result: CleanResult) => void;
    okToast: (result: CleanResult) => [string, string];
    partialToast: (result: CleanResult) => [string, string];
    failed: (error: unknown) => void;
  }): Promise<void> {
    if (this.current.busy) return;
    this.set({
      busy: true,
      activity: { phase: 'processing', ...op.processing, step: 2, totalSteps: 3, targetNames: [] },
      statusLine: op.statusLine,
    });
    this.startCleanEstimate(10, 88);
    try {
      const result = await op.call();
      this.stopCleanEstimate(100);
      this.set({ activity: { ...this.current.activity, phase: 'finalizing', ...op.finalizing, step: 3 } });
      if (result.ok) {
        op.onOk(result);
        await this.load();
        this.toast('success', ...op.okToast(result));
      } else {
        await this.load();
        this.toast('warning', ...op.partialToast(result));
      }
    } catch (error) {
      this.stopCleanEstimate(0);
      op.failed(error);
    } finally {
      this.stopCleanEstimate();
      this.set({ activity: idleActivity, busy: false });
    }
  }

  /** Purges every listed job. Quiet runs (part of clearing the history) leave the messages to the caller. */
  async purgeAll(quiet = false): Promise<void> {
    const jobs = list(this.current.quarantine.jobs);
    if (jobs.length === 0) {
      if (!quiet) this.toast('info', 'Temizlenecek karantina kaydı bulunamadı.');
      return;
    }
    this.set({
      busy: true,
      activity: {
        phase: 'processing',
        title: 'Tüm karantina temizleniyor',
        detail: 'Karantinadaki tüm dosyalar kalıcı olarak siliniyor.',
        step: 2,
        totalSteps: 3,
        batchLabel: 'Karantina temizliği',
        targetNames: [],
      },
      statusLine: 'Karantina kalıcı olarak siliniyor...',
    });
    this.startCleanEstimate(15, 88);
    try {
      let freed = 0;
      let failures = 0;
      for (const job of jobs) {
        try {
          const result = await this.api.PurgeQuarantine(job.id);
          freed += result.freedBytes;
        } catch {
          failures++;
        }
      }
      this.stopCleanEstimate(100);
      this.set({
        activity: {
          ...this.current.activity,
          phase: 'finalizing',
          title: 'Boş alan doğrulanıyor',
          detail: 'Karantina deposu sıfırlandı.',
          step: 3,
        },
        lastClean: null,
      });
      await this.load();
      if (!quiet) {
        if (failures === 0) {
          this.set({ statusLine: 'Karantina tamamen silindi' });
          this.toast('success', 'Karantina başarıyla temizlendi', `${formatSize(freed)} disk alanı açıldı.`);
        } else {
          this.toast('warning', 'Karantina kısmen temizlendi', `${failures} kayıt silinemedi.`);
        }
      }
    } catch (error) {
      this.stopCleanEstimate(0);
      this.set({ statusLine: 'Karantina temizlenemedi' });
      if (!quiet) this.toast('error', 'Karantina temizlenemedi');
      throw error;
    } finally {
      this.stopCleanEstimate();
      this.set({ activity: idleActivity, busy: false });
    }
  }

  // ---- history -----------------------------------------------------------------

  /** Opens the right confirmation for clearing the history. */
  requestClearHistory(): void {
    if (this.current.history.length === 0) {
      this.toast('info', 'Silinecek temizlik geçmişi yok.');
      return;
    }
    const quarantine = this.current.quarantine;
    if (list(quarantine.jobs).length > 0 || list(quarantine.warnings).length > 0) {
      this.openDialog('confirm', {
        kind: 'clearHistoryWithQuarantine',
        title: 'Karantina ve Geçmişi Temizle',
        description: `${formatSize(quarantine.totalBytes)} karantina verisi ve tüm temizlik geçmişi kalıcı olarak silinecek.`,
        summary:
          'Aktif karantina kayıtları varken geçmiş tek başına silinemez. Her iki alan da tamamen temizlenecektir.',
        confirmLabel: 'Tümünü Temizle',
      });
    } else {
      this.openDialog('confirm', {
        kind: 'clearHistory',
        title: 'Temizlik geçmişini sil',
        description: 'Kayıtlı temizlik geçmişi bu cihazdan kaldırılacak.',
        summary: 'Aktif karantina bulunmadığı doğrulandı. Bu işlem yalnızca geçmiş raporlarını siler.',
        confirmLabel: 'Geçmişi sil',
      });
    }
  }

  requestPurgeAll(): void {
    this.openDialog('confirm', {
      kind: 'purgeAll',
      title: 'Tüm karantinayı temizle',
      description: `${formatSize(this.current.quarantine.totalBytes)} boyutundaki tüm karantina verileri kalıcı silinecek.`,
      summary: 'Bu işlemden sonra disk alanı tamamen boşaltılır ancak bu dosyaları geri getiremezsiniz.',
      confirmLabel: 'Tümünü Temizle',
    });
  }

  requestPurge(jobId: string): void {
    const job = list(this.current.quarantine.jobs).find((candidate) => candidate.id === jobId);
    this.openDialog('confirm', {
      kind: 'purgeJob',
      jobId,
      title: 'Disk alanını şimdi boşalt',
      description: `${job ? formatSize(job.totalBytes) : 'Seçili veri'} karantinadan kalıcı olarak silinecek.`,
      summary: 'Bu işlemden sonra alan gerçekten boşalır ancak bu dosyaları geri getiremezsiniz.',
      confirmLabel: 'Alanı boşalt',
    });
  }

  /** Runs what the open confirmation asked for. */
  async confirm(): Promise<void> {
    const request = this.current.dialogs.confirm;
    if (!request) return;
    this.closeDialog('confirm');
    switch (request.kind) {
      case 'clearHistory':
        return this.clearHistory(false);
      case 'clearHistoryWithQuarantine':
        return this.clearHistory(true);
      case 'purgeAll':
        return this.purgeAll(false);
      case 'purgeJob':
        if (request.jobId) return this.purge(request.jobId);
    }
  }

  private async clearHistory(withQuarantine: boolean): Promise<void> {
    try {
      if (withQuarantine) await this.purgeAll(true);
      await this.api.ClearCleanHistory();
      this.set({ history: [] });
      await this.load();
      this.toast(
        'success',
        withQuarantine ? 'Karantina ve temizlik geçmişi tamamen temizlendi' : 'Temizlik geçmişi silindi',
      );
    } catch (error) {
      this.toast('error', withQuarantine ? 'İşlem tamamlanamadı' : 'Temizlik geçmişi silinemedi', errorText(error));
    }
  }

  // ---- AppData review and cleanup --------------------------------------------

  toggleAppDataItem(id: string): void {
    const selected = new Set(this.current.selectedAppDataItems);
    if (selected.has(id)) selected.delete(id);
    else selected.add(id);
    this.set({ selectedAppDataItems: selected, appDataPlan: null });
  }

  async planAppData(): Promise<void> {
    const state = this.current;
    const inventory = state.appDataInventory;
    this.closeDialog('review');
    if (!inventory?.id || state.selectedAppDataItems.size === 0 || state.busy || state.appDataPhase !== 'idle') {
      this.toast('warning', 'Temizlemek için en az bir etkin AppData hedefi seçin.');
      return;
    }
    this.set({ appDataPhase: 'planning', statusLine: 'AppData temizleme planı hazırlanıyor' });
    try {
      const plan = await this.api.PlanAppDataCleanup({
        inventoryId: inventory.id,
        itemIds: [...state.selectedAppDataItems],
        planId: '',
      });
      this.set({ appDataPlan: plan, statusLine: 'AppData temizleme planı hazır' });
    } catch (error) {
      this.set({ appDataPlan: null, statusLine: 'AppData planı hazırlanamadı' });
      this.toast('error', 'AppData temizleme planı hazırlanamadı', errorText(error));
    } finally {
      this.set({ appDataPhase: 'idle' });
    }
  }

  /** "Vazgeç" in the final check: the plan is dropped, which closes the dialog. */
  dropAppDataPlan(): void {
    if (this.current.appDataPhase === 'cleaning') return;
    this.set({ appDataPlan: null });
  }

  async runAppData(): Promise<void> {
    const plan = this.current.appDataPlan;
    if (!plan || this.current.appDataPhase !== 'idle') return;
    const actions = list(plan.actions);
    this.set({
      appDataPhase: 'cleaning',
      cleanProgress: 0,
      activity: {
        phase: 'processing',
        title: 'Uygulama verileri işleniyor',
        detail:
          plan.quarantineBytes > 0
            ? 'Kaldırılmış uygulama artıkları güvenli karantinaya taşınıyor.'
            : 'Doğrulanmış uygulama önbellekleri temizleniyor.',
        step: 2,
        totalSteps: 3,
        batchLabel: `${actions.length} uygulama hedefi`,
        targetNames: actions.map((action) => action.name),
      },
      statusLine: 'AppData temizliği çalışıyor',
    });
    this.startCleanEstimate(8, 88);
    try {
      const result = await this.api.CleanAppData({
        inventoryId: plan.inventoryId,
        itemIds: [...this.current.selectedAppDataItems],
        planId: plan.id,
      });
      this.stopCleanEstimate(100);
      this.set({
        activity: {
          ...this.current.activity,
          phase: 'finalizing',
          title: 'Temizlik sonucu doğrulanıyor',
          detail: 'Açılan alan ve karantinaya taşınan veri ölçülüyor.',
          step: 3,
        },
        lastClean: result,
        hasCompletedClean: true,
        selectedAppDataItems: new Set(),
        appDataPlan: null,
      });
      await this.load();
      this.set({ ...clearedAnalysis });
      if (result.ok) {
        this.set({ statusLine: 'AppData temizliği tamamlandı' });
        this.toast(
          'success',
          'AppData temizliği tamamlandı',
          `${formatSize(result.freedBytes)} alan açıldı; ${formatSize(result.quarantinedBytes)} geri alınabilir karantinaya taşındı.`,
        );
      } else {
        this.set({ statusLine: 'AppData temizliği kısmen tamamlandı' });
        this.toast('warning', 'AppData temizliği kısmen tamamlandı', list(result.warnings)[0] ?? 'Bazı hedefler işlenemedi.');
      }
    } catch (error) {
      this.stopCleanEstimate(0);
      this.set({ statusLine: 'AppData temizliği başarısız', appDataPlan: null });
      this.toast('error', 'AppData temizliği çalıştırılamadı', errorText(error));
    } finally {
      this.stopCleanEstimate();
      this.set({ activity: idleActivity, appDataPhase: 'idle' });
    }
  }
}
