import { batches, cards, confirmations, notes, type CardText, type Note } from '../../messages';
import { list, type CleanResult } from '../../types';
import type { Activity } from '../activity';
import { errorText } from '../errorText';
import type { Workflow } from '../workflow';
import type { QuarantineEnd } from './quarantine';

// Restoring and purging quarantine jobs as the user asks for them, with the
// confirmations that guard a purge. Its phases are in quarantine.ts.

function processing(card: CardText, batchLabel: string): Activity {
  return { phase: 'processing', ...card, step: 2, totalSteps: 3, batchLabel, targetNames: [] };
}

/**
 * The shared course of a restore or a purge of one job: the progress card, the
 * call, the lists fetched again, and one notification.
 */
async function runJobOperation(
  flow: Workflow,
  op: {
    operation: 'restore' | 'purge';
    card: CardText;
    batchLabel: string;
    call: () => Promise<CleanResult>;
    finalizing: CardText;
    onOk: (result: CleanResult) => void;
    okNote: (result: CleanResult) => Note;
    partialNote: (result: CleanResult) => Note;
    failed: (error: unknown) => void;
  },
): Promise<void> {
  const { store, progress, notify } = flow;
  if (flow.busy()) return;
  store.dispatch({ type: 'quarantine/started', operation: op.operation, activity: processing(op.card, op.batchLabel) });
  let end: QuarantineEnd = 'done';
  try {
    const result = await progress.during(op.call);
    store.dispatch({
      type: 'quarantine/answered',
      operation: op.operation,
      complete: result.ok,
      activity: { phase: 'finalizing', ...op.finalizing, step: 3 },
    });
    if (result.ok) {
      op.onOk(result);
      await flow.load();
      notify('success', op.okNote(result));
    } else {
      await flow.load();
      notify('warning', op.partialNote(result));
    }
  } catch (error) {
    end = 'failed';
    op.failed(error);
  } finally {
    store.dispatch({ type: 'quarantine/ended', operation: op.operation, end });
  }
}

/** Moves a job's files back to where they were. */
export function restore(flow: Workflow, jobId: string): Promise<void> {
  const { api, store, notify } = flow;
  return runJobOperation(flow, {
    operation: 'restore',
    card: cards.restoring,
    batchLabel: batches.restore,
    call: () => api.RestoreQuarantine(jobId),
    finalizing: cards.restoreFinalizing,
    onOk: () => store.dispatch({ type: 'outcome/jobRestored', jobId }),
    okNote: () => notes.restored,
    partialNote: (result) => notes.restorePartial(list(result.warnings)[0]),
    failed: (error) => notify('error', notes.restoreFailed(errorText(error))),
  });
}

// A purge of one job through the operation that deletes it; failedNote words its failure.
function purgeJob(
  flow: Workflow,
  jobId: string,
  call: () => ReturnType<Workflow['api']['PurgeQuarantine']>,
  failedNote: (error: unknown) => Note,
): Promise<void> {
  const { store, notify } = flow;
  return runJobOperation(flow, {
    operation: 'purge',
    card: cards.purging,
    batchLabel: batches.quarantine,
    call,
    finalizing: cards.purgeFinalizing,
    onOk: (result) => store.dispatch({ type: 'outcome/jobPurged', jobId, freedBytes: result.freedBytes }),
    okNote: (result) => notes.purged(result.freedBytes),
    partialNote: (result) => notes.purgePartial(list(result.warnings)[0]),
    failed: (error) => notify('error', failedNote(error)),
  });
}

/** Deletes a job's files for good (after the confirmation). */
export function purge(flow: Workflow, jobId: string): Promise<void> {
  return purgeJob(flow, jobId, () => flow.api.PurgeQuarantine(jobId), () => notes.purgeFailed);
}

/**
 * Deletes, for good, a job whose record cannot be read (after the confirmation
 * that says its files cannot come back). The ordinary purge refuses such a job.
 */
export function purgeOrphan(flow: Workflow, jobId: string): Promise<void> {
  return purgeJob(
    flow,
    jobId,
    () => flow.api.PurgeUnreadableQuarantine(jobId),
    (error) => notes.orphanPurgeFailed(errorText(error)),
  );
}

/**
 * Who tells the user how a purge of every job went: the purge itself, or the
 * caller it is part of (clearing the history together with the quarantine).
 */
export type PurgeAllReport = 'notify' | 'leaveToCaller';

/**
 * Purges every listed job, one after another. A job that cannot be purged is
 * counted and the others still go; an unexpected failure is passed on.
 */
export async function purgeAll(flow: Workflow, report: { messages: PurgeAllReport }): Promise<void> {
  const { api, store, server, progress, notify } = flow;
  const announce = report.messages === 'notify';
  const jobs = list(server.quarantine().jobs);
  if (jobs.length === 0) {
    if (announce) notify('info', notes.nothingToPurge);
    return;
  }
  store.dispatch({ type: 'quarantine/started', operation: 'purgeAll', activity: processing(cards.purgingAll, batches.quarantine) });
  let end: QuarantineEnd = 'done';
  try {
    let freed = 0;
    let failures = 0;
    await progress.during(async () => {
      for (const job of jobs) {
        try {
          const result = await api.PurgeQuarantine(job.id);
          freed += result.freedBytes;
        } catch {
          failures++;
        }
      }
    });
    store.dispatch({ type: 'quarantine/progressed', activity: { phase: 'finalizing', ...cards.purgeAllFinalizing, step: 3 } });
    store.dispatch({ type: 'outcome/dismissed' });
    await flow.load();
    if (announce) {
      if (failures === 0) {
        end = 'allPurged';
        notify('success', notes.purgedAll(freed));
      } else {
        notify('warning', notes.purgeAllPartial(failures));
      }
    }
  } catch (error) {
    end = 'failed';
    if (announce) notify('error', notes.purgeFailed);
    throw error;
  } finally {
    store.dispatch({ type: 'quarantine/ended', operation: 'purgeAll', end });
  }
}

export function requestPurgeAll(flow: Workflow): void {
  flow.store.dispatch({
    type: 'dialog/confirm',
    request: { kind: 'purgeAll', ...confirmations.purgeAll(flow.server.quarantine().totalBytes) },
  });
}

export function requestPurge(flow: Workflow, jobId: string): void {
  const job = list(flow.server.quarantine().jobs).find((candidate) => candidate.id === jobId);
  flow.store.dispatch({
    type: 'dialog/confirm',
    request: { kind: 'purgeJob', jobId, ...confirmations.purgeJob(job?.totalBytes) },
  });
}

export function requestPurgeOrphan(flow: Workflow, jobId: string): void {
  const job = list(flow.server.quarantine().jobs).find((candidate) => candidate.id === jobId);
  flow.store.dispatch({
    type: 'dialog/confirm',
    request: { kind: 'purgeOrphan', jobId, ...confirmations.purgeOrphan(job?.totalBytes, job?.totalFiles) },
  });
}
