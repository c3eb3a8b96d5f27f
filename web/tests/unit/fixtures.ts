import type {
  AppDataCleanupAction,
  AppDataCleanupPlan,
  AppDataCleanupRequest,
  CleanHistoryEntry,
  CleanPlan,
  CleanResult,
  CleanRule,
  PlannedAction,
} from '../../src/types';

// Small record builders: only the fields a test cares about are given.

export function makeRule(key: string, fields: Partial<CleanRule> = {}): CleanRule {
  return {
    key,
    name: key,
    category: 'Sistem',
    description: '',
    paths: [`C:\\${key}`],
    handler: 'filesystem',
    minAgeHours: 0,
    risk: 10,
    defaultSafe: true,
    defaultAggressive: true,
    requiresAdmin: false,
    reversible: true,
    supportsPreview: true,
    ...fields,
  };
}

export function makeAction(ruleKey: string, fields: Partial<PlannedAction> = {}): PlannedAction {
  return {
    name: ruleKey,
    ruleKey,
    category: 'Sistem',
    path: `C:\\${ruleKey}`,
    expectedBytes: 100,
    expectedFiles: 1,
    risk: 10,
    riskLabel: 'Düşük',
    requiresAdmin: false,
    reversible: true,
    status: 'ready',
    reason: '',
    ...fields,
  };
}

export function makePlan(actions: PlannedAction[], fields: Partial<CleanPlan> = {}): CleanPlan {
  return {
    id: `plan-${Math.random().toString(16).slice(2)}`,
    createdAt: '2025-03-14T09:26:53+03:00',
    actions,
    totalBytes: actions.reduce((sum, action) => sum + action.expectedBytes, 0),
    totalFiles: actions.reduce((sum, action) => sum + action.expectedFiles, 0),
    requiresElevation: actions.some((action) => action.requiresAdmin),
    reversible: actions.length > 0 && actions.every((action) => action.reversible),
    warnings: [],
    ...fields,
  };
}

export function makeResult(fields: Partial<CleanResult> = {}): CleanResult {
  return {
    deletedFiles: 0,
    freedBytes: 0,
    quarantinedBytes: 0,
    failed: 0,
    ok: true,
    partial: false,
    warnings: [],
    actions: [],
    rollbackId: '',
    rollbackReady: false,
    ...fields,
  };
}

/** A cleanup plan with one action per item: ids starting with "leftover" are moved into quarantine, the others deleted. */
export function makeAppDataPlan(request: AppDataCleanupRequest, fields: Partial<AppDataCleanupPlan> = {}): AppDataCleanupPlan {
  const actions: AppDataCleanupAction[] = request.itemIds.map((itemId) => {
    const reversible = itemId.startsWith('leftover');
    return {
      itemId,
      name: itemId,
      path: `C:\\AppData\\${itemId}`,
      action: reversible ? 'quarantine_leftover' : 'delete_cache',
      expectedBytes: 10,
      expectedFiles: 1,
      reversible,
      requiresAdmin: false,
      reason: '',
    };
  });
  const bytesOf = (reversible: boolean) =>
    actions.filter((action) => action.reversible === reversible).reduce((sum, action) => sum + action.expectedBytes, 0);
  return {
    id: `appdata-plan-${Math.random().toString(16).slice(2)}`,
    inventoryId: request.inventoryId,
    createdAt: '2025-03-14T09:26:53+03:00',
    actions,
    totalBytes: bytesOf(true) + bytesOf(false),
    totalFiles: actions.length,
    permanentBytes: bytesOf(false),
    quarantineBytes: bytesOf(true),
    containsPermanent: actions.some((action) => !action.reversible),
    warnings: [],
    ...fields,
  };
}

export function makeHistoryRow(id: number, fields: Partial<CleanHistoryEntry> = {}): CleanHistoryEntry {
  return {
    id,
    cleanedAt: '2025-03-14T09:26:53+03:00',
    freedBytes: 0,
    quarantinedBytes: 0,
    deletedFiles: 1,
    failed: 0,
    rollbackId: '',
    ok: true,
    partial: false,
    warnings: [],
    rollbackState: 'none',
    rollbackResolvedAt: '',
    ...fields,
  };
}

export { idleOperation } from '../../src/state/progress';
