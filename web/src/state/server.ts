import { QueryClient, queryOptions } from '@tanstack/react-query';
import { list, type CleanerApi, type CleanHistoryEntry, type CleanRule, type DashboardData, type QuarantineInventory } from '../types';

// The service's lists the page shows: the dashboard (with the rule list), the
// clean history and the quarantine inventory. They are kept by the query
// client; an operation that changes them invalidates them, which fetches all
// three again at once.

export const historyLimit = 20;

export const serverKeys = {
  all: ['server'] as const,
  dashboard: ['server', 'dashboard'] as const,
  history: ['server', 'history'] as const,
  quarantine: ['server', 'quarantine'] as const,
};

export const emptyQuarantine: QuarantineInventory = { jobs: [], totalBytes: 0, warnings: [] };

export function dashboardQuery(api: CleanerApi) {
  return queryOptions({ queryKey: serverKeys.dashboard, queryFn: (): Promise<DashboardData> => api.GetDashboard() });
}

export function historyQuery(api: CleanerApi) {
  return queryOptions({
    queryKey: serverKeys.history,
    queryFn: async (): Promise<CleanHistoryEntry[]> => list(await api.GetCleanHistory(historyLimit)),
  });
}

export function quarantineQuery(api: CleanerApi) {
  return queryOptions({
    queryKey: serverKeys.quarantine,
    queryFn: async (): Promise<QuarantineInventory> => {
      const inventory = await api.GetQuarantineJobs();
      return { jobs: list(inventory.jobs), totalBytes: inventory.totalBytes, warnings: list(inventory.warnings) };
    },
  });
}

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        // The lists change only through the page's own operations, which invalidate
        // them; nothing else makes them stale, and nothing is retried behind the
        // page's back (a failure is reported once, as the load's error).
        staleTime: Infinity,
        gcTime: Infinity,
        retry: false,
        retryOnMount: false,
        refetchOnWindowFocus: false,
        refetchOnReconnect: false,
        // The host is on the loopback interface; the browser's idea of being online does not matter.
        networkMode: 'always',
      },
    },
  });
}

export interface ServerSnapshot {
  dashboard: DashboardData;
  history: CleanHistoryEntry[];
  quarantine: QuarantineInventory;
}

/** The page's access to the cached lists, outside of components. */
export class ServerData {
  constructor(
    readonly client: QueryClient,
    private readonly api: CleanerApi,
  ) {}

  /**
   * Fetches the three lists again, all at once, and resolves with them; rejects
   * with the first failure. A fetch already running is joined, not repeated.
   */
  async refresh(): Promise<ServerSnapshot> {
    await this.client.invalidateQueries(
      { queryKey: serverKeys.all, refetchType: 'all' },
      { throwOnError: true, cancelRefetch: false },
    );
    // Lists never fetched before are not in the cache yet, so the invalidation
    // did not reach them; this fetches those (and returns the others as they are).
    const [dashboard, history, quarantine] = await Promise.all([
      this.client.ensureQueryData(dashboardQuery(this.api)),
      this.client.ensureQueryData(historyQuery(this.api)),
      this.client.ensureQueryData(quarantineQuery(this.api)),
    ]);
    return { dashboard, history, quarantine };
  }

  dashboard(): DashboardData | undefined {
    return this.client.getQueryData(serverKeys.dashboard);
  }

  rules(): CleanRule[] {
    return list(this.dashboard()?.rules);
  }

  history(): CleanHistoryEntry[] {
    return this.client.getQueryData(serverKeys.history) ?? [];
  }

  quarantine(): QuarantineInventory {
    return this.client.getQueryData(serverKeys.quarantine) ?? emptyQuarantine;
  }

  /** Shows the history as emptied before the next fetch confirms it. */
  clearHistory(): void {
    this.client.setQueryData(serverKeys.history, []);
  }
}
