import { useQuery } from '@tanstack/react-query';
import { createContext, useContext, useSyncExternalStore } from 'react';
import {
  list,
  type CleanHistoryEntry,
  type CleanRule,
  type DashboardData,
  type KeepEntry,
  type OperationProgress,
  type QuarantineInventory,
  type SettingsView,
  type WindowApi,
} from '../types';
import type { PageState } from './page';
import { settingsQuery } from './features/keep';
import { dashboardQuery, emptyQuarantine, historyQuery, quarantineQuery } from './server';
import type { PageSession } from './session';
import { useSlice } from './store';

export interface PageContext {
  session: PageSession;
  window: WindowApi;
}

export const Page = createContext<PageContext | null>(null);

export function usePage(): PageContext {
  const page = useContext(Page);
  if (!page) throw new Error('page context missing');
  return page;
}

/** The page's operations. */
export function useSession(): PageSession {
  return usePage().session;
}

/** The part of the page state a component reads; it re-renders only when that part changes. */
export function usePageState<T>(select: (state: PageState) => T, equal?: (a: T, b: T) => boolean): T {
  return useSlice(useSession().store, select, equal);
}

/** The service's last progress answer, for the components that show it. */
export function useOperationProgress(): OperationProgress | null {
  const progress = useSession().progress;
  return useSyncExternalStore(progress.subscribe, progress.get, progress.get);
}

export function useDashboard(): DashboardData | undefined {
  return useQuery(dashboardQuery(useSession().api)).data;
}

const noRules: CleanRule[] = [];

export function useRules(): CleanRule[] {
  const rules = useDashboard()?.rules;
  return rules ? list(rules) : noRules;
}

const noHistory: CleanHistoryEntry[] = [];

export function useHistory(): CleanHistoryEntry[] {
  return useQuery(historyQuery(useSession().api)).data ?? noHistory;
}

export function useQuarantine(): QuarantineInventory {
  return useQuery(quarantineQuery(useSession().api)).data ?? emptyQuarantine;
}

const noKeep: KeepEntry[] = [];

/** The keep list as the service last gave it; undefined until it has answered. */
export function useKeepList(): { entries: KeepEntry[]; loaded: boolean; error: string | undefined } {
  const query = useQuery(settingsQuery(useSession().api));
  return {
    entries: query.data ? list(query.data.keep) : noKeep,
    loaded: query.data !== undefined,
    error: query.error ? query.error.message : undefined,
  };
}

/** The service's settings as it last gave them; undefined until it has answered. */
export function useServiceSettings(): { settings: SettingsView | undefined; error: string | undefined } {
  const query = useQuery(settingsQuery(useSession().api));
  return { settings: query.data, error: query.error ? query.error.message : undefined };
}
