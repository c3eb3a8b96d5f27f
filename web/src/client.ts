import { SampleBackend } from './sample';
import type { CleanerApi, WindowApi } from './types';

/**
 * The page's one way to the service object.
 *
 * Hosted, the cleaner serves the page on a loopback port and opens it with a
 * one-time launch nonce in the URL fragment (#nonce=<hex>). The page trades the
 * nonce once for the session secret (POST /session {"nonce": …} → {"secret": …}),
 * removes the fragment and sends the secret in the X-Zenvora-Session header of
 * every call: POST /api/<Operation> with the JSON array of the operation's
 * arguments as body, answered by {"result": …} or {"error": "<Turkish text>"}.
 *
 * Without a host (no nonce and no secret from an earlier exchange) the calls are
 * answered from built-in sample data so the page can be previewed on its own.
 */

export const sessionHeader = 'X-Zenvora-Session';
export const sessionStorageKey = 'zenvora-session-secret';
export const frameStorageKey = 'zenvora-window-frame';
export const sessionPath = '/session';
/** How often a hosted page tells the host it is still open. */
export const heartbeatMs = 15_000;

/**
 * Who draws the window buttons: 'page' (a frameless window, the title bar's own
 * buttons serve) or 'native' (the host's window has its own caption buttons, so
 * the page hides its own and exactly one set is visible).
 */
export type WindowFrame = 'page' | 'native';

export type HostMode = { hosted: true; nonce?: string; secret?: string } | { hosted: false };

interface Place {
  hash: string;
}

type SessionStore = Pick<Storage, 'getItem' | 'setItem'>;

/** Reads the launch nonce from the fragment, or a secret kept from before a reload. */
export function detectHost(place: Place, store: SessionStore | undefined): HostMode {
  const fragment = new URLSearchParams(place.hash.replace(/^#/, ''));
  const nonce = fragment.get('nonce');
  if (nonce && /^[0-9a-fA-F]{16,128}$/.test(nonce)) return { hosted: true, nonce };
  let secret: string | null = null;
  try {
    secret = store?.getItem(sessionStorageKey) ?? null;
  } catch {
    secret = null;
  }
  if (secret) return { hosted: true, secret };
  return { hosted: false };
}

type Fetch = typeof fetch;

async function readJson(response: Response): Promise<unknown> {
  const text = await response.text();
  try {
    return JSON.parse(text);
  } catch {
    throw new Error(`Sunucu yanıtı okunamadı (HTTP ${response.status})`);
  }
}

/** Calls operations on the loopback host; every call waits for the session exchange. */
export class HostTransport {
  private readonly secret: Promise<string>;

  constructor(
    mode: { nonce?: string; secret?: string },
    private readonly fetcher: Fetch,
    store: SessionStore | undefined,
    private readonly onFrame: (frame: WindowFrame) => void = () => undefined,
  ) {
    this.secret = mode.secret !== undefined ? Promise.resolve(mode.secret) : this.exchange(mode.nonce ?? '', store);
    // An unused rejection would be reported as unhandled; each call reports it instead.
    this.secret.catch(() => undefined);
  }

  private async exchange(nonce: string, store: SessionStore | undefined): Promise<string> {
    const response = await this.fetcher(sessionPath, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ nonce }),
      credentials: 'omit',
      cache: 'no-store',
      referrerPolicy: 'no-referrer',
    });
    const body = (await readJson(response)) as { secret?: unknown; error?: unknown; frame?: unknown };
    if (!response.ok || typeof body.secret !== 'string' || body.secret === '') {
      throw new Error(typeof body.error === 'string' ? body.error : 'Oturum başlatılamadı');
    }
    const frame: WindowFrame = body.frame === 'native' ? 'native' : 'page';
    this.onFrame(frame);
    try {
      store?.setItem(sessionStorageKey, body.secret);
      store?.setItem(frameStorageKey, frame);
    } catch {
      // Without storage a reload needs a new window; the running page keeps working.
    }
    return body.secret;
  }

  async call<T>(operation: string, args: unknown[]): Promise<T> {
    const secret = await this.secret;
    const response = await this.fetcher(`/api/${operation}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', [sessionHeader]: secret },
      body: JSON.stringify(args),
      credentials: 'omit',
      cache: 'no-store',
      referrerPolicy: 'no-referrer',
    });
    const body = (await readJson(response)) as { result?: unknown; error?: unknown } | null;
    if (body && typeof body.error === 'string') throw new Error(body.error);
    if (!response.ok || body === null || typeof body !== 'object' || !('result' in body)) {
      throw new Error(`Sunucu yanıtı okunamadı (HTTP ${response.status})`);
    }
    return body.result as T;
  }
}

export function hostedApi(transport: HostTransport): CleanerApi {
  const call = <T>(operation: string, ...args: unknown[]) => transport.call<T>(operation, args);
  return {
    GetDashboard: () => call('GetDashboard'),
    GetCleanHistory: (limit) => call('GetCleanHistory', limit),
    GetQuarantineJobs: () => call('GetQuarantineJobs'),
    BeginAnalysis: () => call('BeginAnalysis'),
    Analyze: (ruleKeys) => call('Analyze', ruleKeys),
    CancelAnalysis: () => call('CancelAnalysis'),
    AnalyzeAppDataInventory: () => call('AnalyzeAppDataInventory'),
    PlanClean: (request) => call('PlanClean', request),
    Clean: (request) => call('Clean', request),
    RestoreQuarantine: (jobId) => call('RestoreQuarantine', jobId),
    PurgeQuarantine: (jobId) => call('PurgeQuarantine', jobId),
    PurgeUnreadableQuarantine: (jobId) => call('PurgeUnreadableQuarantine', jobId),
    ClearCleanHistory: () => call('ClearCleanHistory'),
    PlanAppDataCleanup: (request) => call('PlanAppDataCleanup', request),
    CleanAppData: (request) => call('CleanAppData', request),
    GetOperationProgress: () => call('GetOperationProgress'),
    CancelClean: () => call('CancelClean'),
    GetSettings: () => call('GetSettings'),
    AddKeepEntry: (entry) => call('AddKeepEntry', entry),
    RemoveKeepEntry: (entry) => call('RemoveKeepEntry', entry),
    SetQuarantineRetention: (days) => call('SetQuarantineRetention', days),
    MarkRetentionNoticeShown: () => call('MarkRetentionNoticeShown'),
    SetQuarantineLowSpace: (gigabytes) => call('SetQuarantineLowSpace', gigabytes),
    SetCategoryMinimumAge: (entry) => call('SetCategoryMinimumAge', entry),
    SetSchedule: (schedule) => call('SetSchedule', schedule),
  };
}

function hostedWindow(transport: HostTransport): WindowApi {
  // Window buttons have no answer to show; a failure only means the host is gone.
  const fire = (operation: string, ...args: unknown[]) => void transport.call(operation, args).catch(() => undefined);
  return {
    toggleMaximise: () => fire('WindowToggleMaximise'),
    minimise: () => fire('WindowMinimise'),
    // The host ends the program; the page closes its own window, which also ends a
    // browser the host could not hold (a tab, a browser of the host system under Wine).
    quit: () =>
      void transport
        .call('Quit', [])
        .catch(() => undefined)
        .finally(() => window.close()),
    openUrl: (url) => fire('BrowserOpenURL', url),
  };
}

const previewWindow: WindowApi = {
  toggleMaximise: () => undefined,
  minimise: () => undefined,
  quit: () => window.close(),
  openUrl: (url) => void window.open(url, '_blank', 'noopener,noreferrer'),
};

export interface Connection {
  hosted: boolean;
  api: CleanerApi;
  window: WindowApi;
}

export function connect(): Connection {
  const store = (() => {
    try {
      return window.sessionStorage;
    } catch {
      return undefined;
    }
  })();
  const mode = detectHost(window.location, store);
  if (!mode.hosted) return { hosted: false, api: new SampleBackend(), window: previewWindow };
  if (mode.nonce !== undefined) {
    // The nonce is single-use; keep it out of the history and any later reload.
    history.replaceState(null, '', window.location.pathname + window.location.search);
  }
  const showFrame = (frame: WindowFrame) => {
    document.documentElement.dataset.frame = frame;
  };
  try {
    // After a reload the exchange is not repeated; the frame was kept with the secret.
    if (store?.getItem(frameStorageKey) === 'native') showFrame('native');
  } catch {
    // No storage: the exchange tells.
  }
  const transport = new HostTransport(mode, window.fetch.bind(window), store, showFrame);
  // A host that cannot see its window close (a browser tab, a browser it could not
  // wait for) ends when the page stops telling it that it is still open.
  window.setInterval(() => void transport.call('Heartbeat', []).catch(() => undefined), heartbeatMs);
  return { hosted: true, api: hostedApi(transport), window: hostedWindow(transport) };
}
