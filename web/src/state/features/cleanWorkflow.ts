import { batches, cards, failures, notes } from '../../messages';
import { chosenAppData } from '../../logic/summary';
import {
  appDataStageTitle,
  combinePreview,
  mergeResults,
  plannedFates,
  sameAppDataPlan,
  samePlan,
  splitStages,
  workflowSteps,
  type CleanWorkflow,
  type PlannedStage,
} from '../../logic/stages';
import { list, type CleanResult } from '../../types';
import { errorText } from '../errorText';
import type { Workflow } from '../workflow';
import { analysisResults } from './analysis';
import type { CleanEnd } from './clean';
import { tellRetention } from './retention';

// The two-stage clean as the user runs it: planned, confirmed, each stage
// planned again and run. Its phases are in clean.ts.

/**
 * Splits the selection into stages, plans them together with the chosen AppData
 * items and opens the confirmation with every target and its fate. Nothing to
 * do opens nothing.
 */
export async function planClean(flow: Workflow): Promise<void> {
  const { api, store, server, notify, options } = flow;
  const state = store.get();
  if (flow.busy() || state.clean.phase === 'planning') return;
  if (state.analysis.phase !== 'complete') {
    notify('warning', notes.scanFirst);
    return;
  }
  const findings = analysisResults(state.analysis);
  const ruleKeys: ReadonlySet<string> = findings.scan ? state.selection.ruleKeys : new Set();
  const appDataIds = state.appData.phase === 'idle' ? chosenAppData(findings, state.appData.selected).map((item) => item.id) : [];
  if (ruleKeys.size === 0 && appDataIds.length === 0) {
    notify('warning', notes.selectForClean);
    return;
  }
  const stages = splitStages(server.rules(), ruleKeys, options);
  if (stages.length === 0 && appDataIds.length === 0) {
    notify('error', notes.noStages);
    return;
  }
  if (stages.some((stage) => stage.kind === 'admin') && !options.allowElevation) {
    notify('warning', notes.elevationOff);
    return;
  }
  const steps = workflowSteps({ stages, appData: appDataIds.length > 0 });
  store.dispatch({ type: 'clean/planning', steps });
  try {
    const appDataRequest =
      appDataIds.length > 0 && findings.inventory ? { inventoryId: findings.inventory.id, itemIds: appDataIds, planId: '' } : null;
    const [plans, appDataPlan] = await Promise.all([
      Promise.all(stages.map((stage) => api.PlanClean(stage.request))),
      appDataRequest ? api.PlanAppDataCleanup(appDataRequest) : Promise.resolve(null),
    ]);
    const planned: PlannedStage[] = stages.map((stage, index) => ({ ...stage, plan: plans[index] }));
    const workflow: CleanWorkflow = {
      stages: planned,
      appData: appDataRequest && appDataPlan ? { request: appDataRequest, plan: appDataPlan } : null,
      preview: combinePreview(planned, new Date().toISOString()),
    };
    const fates = plannedFates(workflow);
    if (fates.quarantine.targets.length + fates.permanent.targets.length === 0) {
      store.dispatch({ type: 'clean/nothingPlanned' });
      notify('info', notes.nothingToClean);
      return;
    }
    store.dispatch({ type: 'clean/planned', steps, workflow });
  } catch (error) {
    notify('error', notes.planFailed(errorText(error)));
    store.dispatch({ type: 'clean/planFailed' });
  }
}

export function declineClean(flow: Workflow): void {
  if (flow.busy()) return;
  flow.store.dispatch({ type: 'clean/declined' });
}

/**
 * Runs the confirmed stages in order, then the AppData part. Each is planned
 * again first and stops when its targets changed since the preview; the
 * results of what ran are merged into one, and a clean that could not start
 * is shown as a failed result too.
 */
export async function runClean(flow: Workflow): Promise<void> {
  const { api, store, progress, notify } = flow;
  const state = store.get();
  if (state.clean.phase !== 'confirming' || flow.busy()) return;
  const workflow = state.clean.workflow;
  const { stages, appData } = workflow;
  const n = workflowSteps(workflow);
  const fates = plannedFates(workflow);
  const allTargets = [...fates.quarantine.targets, ...fates.permanent.targets];
  store.dispatch({
    type: 'clean/started',
    steps: n,
    activity: {
      phase: 'preparing',
      ...cards.cleanPreparing,
      step: 1,
      totalSteps: 3,
      batchLabel: batches.targets(allTargets.length),
      targetNames: allTargets.map((target) => target.name),
    },
  });

  const results: CleanResult[] = [];
  let outcome: CleanEnd = 'failed';
  let stageTitle: string | undefined;
  const stopping = () => {
    const clean = store.get().clean;
    return clean.phase === 'running' && clean.stopping;
  };
  try {
    await progress.during(async () => {
      for (let i = 0; i < stages.length && !stopping(); i++) {
        const stage = stages[i];
        stageTitle = stage.title;
        store.dispatch({
          type: 'clean/stageStarted',
          stage: { title: stage.title, index: i, count: n },
          activity: {
            phase: 'preparing',
            ...cards.stageChecking(stage.title),
            step: 1,
            batchLabel: batches.stage(i, n),
            targetNames: list(stage.plan.actions).map((action) => action.name),
          },
        });

        const fresh = await api.PlanClean({ ...stage.request, planId: '' });
        if (!samePlan(fresh, stage.plan)) throw new Error(failures.stageChanged(stage.title));
        store.dispatch({
          type: 'clean/progressed',
          activity: {
            phase: 'processing',
            step: 2,
            ...(stage.kind === 'user' ? cards.userStageRunning : cards.adminStageRunning),
            targetNames: list(fresh.actions).map((action) => action.name),
          },
        });
        results.push(await api.Clean({ ...stage.request, planId: fresh.id }));
      }
      if (appData && !stopping()) {
        const i = stages.length;
        stageTitle = appDataStageTitle;
        store.dispatch({
          type: 'clean/stageStarted',
          stage: { title: appDataStageTitle, index: i, count: n },
          activity: {
            phase: 'preparing',
            ...cards.stageChecking(appDataStageTitle),
            step: 1,
            batchLabel: batches.stage(i, n),
            targetNames: list(appData.plan.actions).map((action) => action.name),
          },
        });
        const fresh = await api.PlanAppDataCleanup({ ...appData.request, planId: '' });
        if (!sameAppDataPlan(fresh, appData.plan)) throw new Error(failures.stageChanged(appDataStageTitle));
        store.dispatch({
          type: 'clean/progressed',
          activity: {
            phase: 'processing',
            step: 2,
            ...cards.appDataCleaning(fresh.quarantineBytes > 0),
            targetNames: list(fresh.actions).map((action) => action.name),
          },
        });
        results.push(await api.CleanAppData({ ...appData.request, planId: fresh.id }));
      }
    });

    // Stages a stop kept from starting are said to be left, like the targets the stopped stage left.
    const notRun = n - results.length;
    const merged = mergeResults(results, notRun > 0 ? failures.stagesNotRun(notRun) : undefined);
    store.dispatch({
      type: 'clean/progressed',
      activity: { phase: 'finalizing', ...cards.cleanFinalizing, step: 3, batchLabel: batches.stage(n - 1, n) },
    });
    store.dispatch({ type: 'outcome/cleaned', result: merged });
    await flow.load();
    await tellRetention(flow, merged);
    flow.clearAnalysis();
    outcome = merged.ok ? 'cleaned' : 'partial';
    if (!merged.ok) notify('warning', notes.cleanPartial(list(merged.warnings)[0]));
  } catch (error) {
    const message = failures.stageFailed(stageTitle, errorText(error));
    // What ran is shown with the failure; a clean that changed nothing is shown as failed.
    const shown = mergeResults(results, message);
    store.dispatch({ type: 'outcome/cleaned', result: shown });
    await flow.load();
    await tellRetention(flow, shown);
    flow.clearAnalysis();
    if (results.length > 0) {
      outcome = 'partial';
      notify('warning', notes.cleanPartial(message));
    } else {
      notify('error', notes.cleanFailed(message));
    }
  } finally {
    store.dispatch({ type: 'clean/ended', outcome });
  }
}

/**
 * "Temizliği Durdur": the service stops the running stage between two files
 * (what moved stays in its job, restorable) and no further stage starts.
 */
export async function cancelClean(flow: Workflow): Promise<void> {
  const { api, store, notify } = flow;
  const clean = store.get().clean;
  if (clean.phase !== 'running' || clean.stopping) return;
  store.dispatch({ type: 'clean/stopping' });
  try {
    await api.CancelClean();
    notify('info', notes.cleanStopping);
  } catch (error) {
    notify('warning', notes.cleanStopFailed(errorText(error)));
  }
}
