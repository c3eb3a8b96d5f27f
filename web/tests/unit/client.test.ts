import { describe, expect, it } from 'vitest';
import { detectHost, frameStorageKey, HostTransport, hostedApi, sessionHeader, sessionStorageKey } from '../../src/client';

function store(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  return { getItem: (key: string) => values.get(key) ?? null, setItem: (key: string, value: string) => void values.set(key, value), values };
}

const nonce = 'a1b2c3d4e5f60718293a4b5c6d7e8f90';

describe('detectHost', () => {
  it.each([
    [`#nonce=${nonce}`, {}, { hosted: true, nonce }],
    ['', { [sessionStorageKey]: 'secret-1' }, { hosted: true, secret: 'secret-1' }],
    [`#nonce=${nonce}`, { [sessionStorageKey]: 'old' }, { hosted: true, nonce }],
    ['', {}, { hosted: false }],
    ['#nonce=', {}, { hosted: false }],
    ['#nonce=not-hex!', {}, { hosted: false }],
    ['#other=1', {}, { hosted: false }],
  ])('%p with %o', (hash, stored, expected) => {
    expect(detectHost({ hash }, store(stored))).toEqual(expected);
  });
});

interface Sent {
  url: string;
  headers: Record<string, string>;
  body: unknown;
}

function fakeFetch(answer: (url: string, body: unknown) => { status: number; body: string }) {
  const sent: Sent[] = [];
  const fetcher = (async (url: string, init: RequestInit) => {
    const body = JSON.parse(String(init.body));
    sent.push({ url, headers: init.headers as Record<string, string>, body });
    const reply = answer(url, body);
    return new Response(reply.body, { status: reply.status });
  }) as unknown as typeof fetch;
  return { fetcher, sent };
}

describe('HostTransport', () => {
  it('trades the nonce once, keeps the secret and sends it with every call', async () => {
    const { fetcher, sent } = fakeFetch((url) =>
      url === '/session' ? { status: 200, body: '{"secret":"s3cr3t"}' } : { status: 200, body: '{"result":[1,2]}' },
    );
    const kept = store();
    const api = hostedApi(new HostTransport({ nonce }, fetcher, kept));
    await expect(api.GetCleanHistory(20)).resolves.toEqual([1, 2]);
    await api.PlanClean({ ruleKeys: ['user_temp'], restorePoint: false, flushDns: false, storeCache: false, dism: false, quarantine: true, allowElevation: false, planId: '' });
    expect(sent.map((request) => request.url)).toEqual(['/session', '/api/GetCleanHistory', '/api/PlanClean']);
    expect(sent[0].body).toEqual({ nonce });
    expect(sent[0].headers[sessionHeader]).toBeUndefined();
    expect(sent[1]).toMatchObject({ body: [20], headers: { [sessionHeader]: 's3cr3t' } });
    expect((sent[2].body as unknown[])[0]).toMatchObject({ ruleKeys: ['user_temp'], quarantine: true });
    expect(kept.values.get(sessionStorageKey)).toBe('s3cr3t');
  });

  it('passes the service’s error text through', async () => {
    const { fetcher } = fakeFetch(() => ({ status: 200, body: '{"error":"temizlik planı bulunamadı"}' }));
    const transport = new HostTransport({ secret: 's' }, fetcher, store());
    await expect(transport.call('Clean', [{}])).rejects.toThrow('temizlik planı bulunamadı');
  });

  it.each([
    ['an unreadable body', 500, 'Internal Server Error', 'Sunucu yanıtı okunamadı (HTTP 500)'],
    ['a refused secret', 403, '{"error":"oturum geçersiz"}', 'oturum geçersiz'],
    ['an answer without result', 200, '{}', 'Sunucu yanıtı okunamadı (HTTP 200)'],
  ])('fails on %s', async (_name, status, body, message) => {
    const { fetcher } = fakeFetch(() => ({ status, body }));
    const transport = new HostTransport({ secret: 's' }, fetcher, store());
    await expect(transport.call('GetDashboard', [])).rejects.toThrow(message);
  });

  it('every call fails with the reason when the nonce is refused', async () => {
    const { fetcher, sent } = fakeFetch(() => ({ status: 403, body: '{"error":"geçersiz başlatma anahtarı"}' }));
    const transport = new HostTransport({ nonce }, fetcher, store());
    await expect(transport.call('GetDashboard', [])).rejects.toThrow('geçersiz başlatma anahtarı');
    expect(sent.map((request) => request.url)).toEqual(['/session']);
  });

  it.each([
    ['{"secret":"s","frame":"native"}', 'native'],
    ['{"secret":"s","frame":"page"}', 'page'],
    ['{"secret":"s"}', 'page'],
    ['{"secret":"s","frame":"<img>"}', 'page'],
  ])('tells and keeps who draws the window buttons for %s', async (answer, frame) => {
    const { fetcher } = fakeFetch((url) => (url === '/session' ? { status: 200, body: answer } : { status: 200, body: '{"result":null}' }));
    const kept = store();
    const told: string[] = [];
    const transport = new HostTransport({ nonce }, fetcher, kept, (shown) => told.push(shown));
    await transport.call('Heartbeat', []);
    expect(told).toEqual([frame]);
    expect(kept.values.get(frameStorageKey)).toBe(frame);
  });
});
