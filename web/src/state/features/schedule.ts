import { scheduleSentence } from '../../logic/schedule';
import type { Note } from '../../messages';
import { list, type CleanRule, type KeepEntry, type ScheduleSettings } from '../../types';
import { errorText } from '../errorText';
import type { Workflow } from '../workflow';
import { remember } from './keep';

// Saving the scheduled clean: the service registers (or deletes) the task in
// the Task Scheduler and only then stores the settings, so what it answers is
// what the task will do.

export const scheduleNotes = {
  saved: (schedule: ScheduleSettings, rules: readonly CleanRule[], keep: readonly KeepEntry[]): Note =>
    schedule.frequency === 'off' && !schedule.whenLowSpace
      ? { title: 'Zamanlanmış temizlik kapatıldı', description: 'Zamanlanmış görev silindi; program kendiliğinden hiçbir şey temizlemez.' }
      : { title: 'Zamanlanmış temizlik kaydedildi', description: scheduleSentence(schedule, rules, keep) },
};

/** Resolves with the service's refusal (the form shows it beside its button), or undefined once it was stored. */
export async function saveSchedule(flow: Workflow, schedule: ScheduleSettings): Promise<string | undefined> {
  let view;
  try {
    view = await flow.api.SetSchedule(schedule);
  } catch (error) {
    return errorText(error);
  }
  remember(flow, view);
  flow.notify('success', scheduleNotes.saved(view.schedule ?? schedule, flow.server.rules(), list(view.keep)));
  return undefined;
}
