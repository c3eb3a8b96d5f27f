import {
  list,
  type AppDataCleanupAction,
  type AppDataCleanupPlan,
  type AppDataCleanupRequest,
  type CleanPlan,
  type CleanRequest,
  type CleanResult,
  type CleanRule,
  type PlannedAction,
} from '../types';

/** Options that shape the clean requests; the page offers no control for them. */
export interface CleanOptions {
  restorePoint: boolean;
  flushDns: boolean;
  dism: boolean;
  quarantine: boolean;
  allowElevation: boolean;
}

export const fixedCleanOptions: CleanOptions = {
  restorePoint: false,
  flushDns: false,
  dism: false,
  quarantine: true,
  allowElevation: true,
};

export type StageKind = 'user' | 'admin';

export interface CleanStage {
  kind: StageKind;
  title: string;
  description: string;
  request: CleanRequest;
}

export interface PlannedStage extends CleanStage {
  plan: CleanPlan;
}

/** The chosen AppData items, planned with the rules and run after them. */
export interface PlannedAppData {
  request: AppDataCleanupRequest;
  plan: AppDataCleanupPlan;
}

export interface CleanWorkflow {
  stages: PlannedStage[];
  appData: PlannedAppData | null;
  /** The rule stages' plans laid end to end. */
  preview: CleanPlan;
}

export const appDataStageTitle = 'Uygulama verisi temizliği';

/** One target of the confirmation, with what will happen to it. */
export interface PlannedTarget {
  name: string;
  path: string;
  bytes: number;
  files: number;
  /** Moved into quarantine (restorable), or deleted for good. */
  fate: 'quarantine' | 'permanent';
  requiresAdmin: boolean;
}

export interface FateTotals {
  bytes: number;
  files: number;
  targets: PlannedTarget[];
}

/** Every target of a workflow, split by its fate as the plans state it. */
export function plannedFates(workflow: CleanWorkflow): { quarantine: FateTotals; permanent: FateTotals } {
  // A rule's action and an AppData item's action state the same facts.
  const target = (action: PlannedAction | AppDataCleanupAction): PlannedTarget => ({
    name: action.name,
    path: action.path,
    bytes: action.expectedBytes,
    files: action.expectedFiles,
    fate: action.reversible ? 'quarantine' : 'permanent',
    requiresAdmin: action.requiresAdmin,
  });
  const targets = [...list(workflow.preview.actions).map(target), ...list(workflow.appData?.plan.actions).map(target)];
  const of = (fate: PlannedTarget['fate']): FateTotals => {
    const chosen = targets.filter((target) => target.fate === fate);
    return {
      bytes: chosen.reduce((sum, target) => sum + target.bytes, 0),
      files: chosen.reduce((sum, target) => sum + target.files, 0),
      targets: chosen,
    };
  };
  return { quarantine: of('quarantine'), permanent: of('permanent') };
}

/** The number of runs a workflow makes: its rule stages and, with chosen AppData items, one more. */
export function workflowSteps(workflow: { stages: readonly unknown[]; appData: unknown }): number {
  return workflow.stages.length + (workflow.appData ? 1 : 0);
}

export const userStageTitle = 'Kullanıcı temizliği';
export const adminStageTitle = 'Yönetici temizliği';

/**
 * Splits the selected rules into the user stage (no administrator rights, quarantined)
 * and the administrator stage. Keys missing from the rule list are left out.
 */
export function splitStages(
  rules: readonly CleanRule[],
  selected: ReadonlySet<string>,
  options: CleanOptions,
): CleanStage[] {
  const chosen = rules.filter((rule) => selected.has(rule.key));
  const userKeys = chosen.filter((rule) => !rule.requiresAdmin).map((rule) => rule.key);
  const adminKeys = chosen.filter((rule) => rule.requiresAdmin).map((rule) => rule.key);
  const stages: CleanStage[] = [];

  if (userKeys.length > 0 || options.flushDns) {
    const quarantined = options.quarantine && userKeys.length > 0;
    stages.push({
      kind: 'user',
      title: userStageTitle,
      description: quarantined
        ? 'Normal kullanıcı hedefleri korumalı karantinayla çalıştırılır.'
        : 'Normal kullanıcı hedefleri standart yetkiyle çalıştırılır.',
      request: {
        ruleKeys: userKeys,
        restorePoint: false,
        flushDns: options.flushDns,
        storeCache: false,
        dism: false,
        quarantine: quarantined,
        allowElevation: false,
        planId: '',
      },
    });
  }
  if (adminKeys.length > 0 || options.restorePoint || options.dism) {
    stages.push({
      kind: 'admin',
      title: adminStageTitle,
      description: 'Yalnızca yönetici hedefleri ayrı UAC onayıyla ve kalıcı olarak çalıştırılır.',
      request: {
        ruleKeys: adminKeys,
        restorePoint: options.restorePoint,
        flushDns: false,
        storeCache: false,
        dism: options.dism,
        quarantine: false,
        allowElevation: options.allowElevation,
        planId: '',
      },
    });
  }
  // A restore point must exist before anything is touched, so the administrator stage
  // (pushed last above) then goes first.
  if (options.restorePoint) stages.reverse();
  return stages;
}

/** What must stay the same between the previewed plan and the one about to run. */
export function planFingerprint(plan: CleanPlan): string {
  return JSON.stringify({
    actions: list(plan.actions).map((action) => [action.ruleKey, action.path, action.requiresAdmin, action.reversible]),
    requiresElevation: plan.requiresElevation,
    reversible: plan.reversible,
  });
}

export function samePlan(a: CleanPlan, b: CleanPlan): boolean {
  return planFingerprint(a) === planFingerprint(b);
}

/** The same for an AppData plan: which item, where, what is done to it. */
export function sameAppDataPlan(a: AppDataCleanupPlan, b: AppDataCleanupPlan): boolean {
  const fingerprint = (plan: AppDataCleanupPlan) =>
    JSON.stringify(list(plan.actions).map((action) => [action.itemId, action.path, action.action, action.reversible, action.requiresAdmin]));
  return fingerprint(a) === fingerprint(b);
}

/** The plan shown in the confirmation dialog: the stages' plans laid end to end. */
export function combinePreview(stages: readonly PlannedStage[], now: string): CleanPlan {
  const actions = stages.flatMap((stage) => list(stage.plan.actions));
  return {
    id: 'workflow-preview',
    createdAt: now,
    actions,
    totalBytes: stages.reduce((sum, stage) => sum + stage.plan.totalBytes, 0),
    totalFiles: stages.reduce((sum, stage) => sum + stage.plan.totalFiles, 0),
    requiresElevation: stages.some((stage) => stage.kind === 'admin'),
    reversible: actions.length > 0 && actions.every((action) => action.reversible),
    warnings: stages.flatMap((stage) => list(stage.plan.warnings)),
  };
}

/**
 * Folds the results of the stages that ran into one result. A stage that failed
 * (its message given as failure) counts as one failed action.
 */
export function mergeResults(results: readonly CleanResult[], failure?: string): CleanResult {
  const failed = failure !== undefined;
  const rollback = results.find((result) => result.rollbackReady && result.rollbackId !== '');
  const warnings = results.flatMap((result) => list(result.warnings));
  if (failed) warnings.push(failure);
  return {
    deletedFiles: results.reduce((sum, result) => sum + result.deletedFiles, 0),
    freedBytes: results.reduce((sum, result) => sum + result.freedBytes, 0),
    quarantinedBytes: results.reduce((sum, result) => sum + result.quarantinedBytes, 0),
    failed: results.reduce((sum, result) => sum + result.failed, 0) + (failed ? 1 : 0),
    ok: !failed && results.length > 0 && results.every((result) => result.ok),
    partial: failed || results.some((result) => result.partial || !result.ok),
    warnings,
    actions: results.flatMap((result) => list(result.actions)),
    rollbackId: rollback?.rollbackId ?? '',
    rollbackReady: rollback !== undefined,
  };
}
