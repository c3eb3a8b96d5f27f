import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PageSession } from '../../src/state/session';
import type { CleanerApi, QuarantineInventory } from '../../src/types';
import { makeAction, makePlan, makeResult } from './fixtures';
import { analysed, fakeApi, loaded, view } from './harness';

// The status line in every state of the page: each case drives the page
// through one course of events from a state it was brought into and lists the
// status lines of the states it passed through, in order (a line the next
// state keeps is listed once), ending with the one it settled on.

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const job = (id: string, orphan = false) => ({ id, createdAt: '', totalBytes: 100, totalFiles: 1, entryCount: 1, targetNames: [], orphan });
const twoJobs: QuarantineInventory = { jobs: [job('job-a'), job('job-b')], totalBytes: 200, warnings: [] };
const fail = (message: string) => async (): Promise<never> => {
  throw new Error(message);
};

/** Only the user rules, no AppData: a clean of one stage. */
function userRulesOnly(page: PageSession) {
  page.setScanMode('quick');
  page.toggleRule('windows_update');
}

async function finish(work: Promise<void>) {
  await vi.advanceTimersByTimeAsync(2000);
  await work;
}

interface Case {
  name: string;
  api?: Partial<CleanerApi>;
  /** Brings the page into the state the case starts from; its waits are not listed. */
  before?: (page: PageSession) => Promise<void> | void;
  act: (page: PageSession) => Promise<void> | void;
  shown: string[];
}

const cases: Case[] = [
  { name: 'the lists load', act: (page) => page.load(), shown: ['Sistem hazır'] },
  { name: 'the lists cannot be loaded', api: { GetDashboard: fail('bağlantı yok') }, act: (page) => page.load(), shown: ['Bağlantı hatası'] },
  {
    name: 'an analysis with nothing chosen',
    before: (page) => {
      userRulesOnly(page);
      for (const key of ['user_temp', 'edge_cache']) page.toggleRule(key);
    },
    act: (page) => finish(page.analyze()),
    shown: ['Sistem hazır', 'Hedef seçilmedi'],
  },
  { name: 'an analysis of the rules', before: userRulesOnly, act: (page) => finish(page.analyze()), shown: ['Sistem hazır', 'Analiz çalışıyor', 'Analiz tamamlandı'] },
  { name: 'an analysis with AppData', act: (page) => finish(page.analyze()), shown: ['Sistem hazır', 'Sistem ve AppData analiz ediliyor', 'Analiz tamamlandı'] },
  {
    name: 'an analysis whose inventory failed',
    api: { AnalyzeAppDataInventory: fail('erişim engellendi') },
    act: (page) => finish(page.analyze()),
    shown: ['Sistem hazır', 'Sistem ve AppData analiz ediliyor', 'Analiz uyarılarla tamamlandı'],
  },
  {
    name: 'an analysis that failed',
    api: { Analyze: fail('kural hatası') },
    before: userRulesOnly,
    act: (page) => finish(page.analyze()),
    shown: ['Sistem hazır', 'Analiz çalışıyor', 'Analiz başarısız'],
  },
  {
    name: 'an analysis the user cancelled, whose results came later',
    before: userRulesOnly,
    act: async (page) => {
      const run = page.analyze();
      await page.cancelAnalysis();
      await finish(run);
    },
    shown: ['Sistem hazır', 'Analiz çalışıyor', 'Analiz kullanıcı tarafından iptal edildi'],
  },
  {
    name: 'a selection change after an analysis keeps its line',
    before: (page) => analysed(page),
    act: async (page) => {
      page.toggleRule('npm_cache');
      await page.load();
    },
    shown: ['Analiz tamamlandı', 'Sistem hazır'],
  },
  {
    name: 'a plan of one stage',
    before: async (page) => {
      userRulesOnly(page);
      await analysed(page);
    },
    act: (page) => page.planClean(),
    shown: ['Analiz tamamlandı', 'Temizlik planı hazırlanıyor', 'Temizlik planı hazır'],
  },
  {
    name: 'a plan of two stages',
    before: async (page) => {
      page.setScanMode('quick');
      await analysed(page);
    },
    act: (page) => page.planClean(),
    shown: ['Analiz tamamlandı', 'Güvenli aşamalar planlanıyor', 'İki aşamalı temizlik planı hazır'],
  },
  { name: 'a plan of three stages', before: (page) => analysed(page), act: (page) => page.planClean(), shown: ['Analiz tamamlandı', 'Güvenli aşamalar planlanıyor', '3 aşamalı temizlik planı hazır'] },
  {
    name: 'a plan with nothing left to clean',
    api: { PlanClean: async () => makePlan([]) },
    before: async (page) => {
      userRulesOnly(page);
      await analysed(page);
    },
    act: (page) => page.planClean(),
    shown: ['Analiz tamamlandı', 'Temizlik planı hazırlanıyor', 'Temizlenecek dosya kalmadı'],
  },
  {
    name: 'a plan that failed',
    api: { PlanClean: fail('plan hatası') },
    before: async (page) => {
      userRulesOnly(page);
      await analysed(page);
    },
    act: (page) => page.planClean(),
    shown: ['Analiz tamamlandı', 'Temizlik planı hazırlanıyor', 'Temizlik planı hazırlanamadı'],
  },
  {
    name: 'a declined plan keeps its line',
    before: async (page) => {
      userRulesOnly(page);
      await analysed(page);
      await page.planClean();
    },
    act: async (page) => {
      page.declineClean();
      await page.load();
    },
    shown: ['Temizlik planı hazır', 'Sistem hazır'],
  },
  {
    name: 'a clean of one stage',
    api: { Clean: async () => makeResult({ freedBytes: 10, deletedFiles: 1 }) },
    before: async (page) => {
      userRulesOnly(page);
      await analysed(page);
      await page.planClean();
    },
    act: (page) => finish(page.runClean()),
    shown: [
      'Temizlik planı hazır',
      'Temizlik çalışıyor',
      'Kullanıcı temizliği çalışıyor (1/1)',
      'Sistem hazır',
      'Temizlik tamamlandı',
    ],
  },
  {
    name: 'a clean of three stages, one partly done',
    api: {
      Clean: async (request) => (request.quarantine ? makeResult({ freedBytes: 5 }) : makeResult({ freedBytes: 5, ok: false, partial: true, failed: 1 })),
      PlanClean: async (request) => makePlan(request.ruleKeys.map((key) => makeAction(key, { requiresAdmin: key === 'windows_update' }))),
    },
    before: async (page) => {
      await analysed(page);
      await page.planClean();
    },
    act: (page) => finish(page.runClean()),
    shown: [
      '3 aşamalı temizlik planı hazır',
      'Güvenli temizlik aşamaları çalışıyor',
      'Kullanıcı temizliği çalışıyor (1/3)',
      'Yönetici temizliği çalışıyor (2/3)',
      'Uygulama verisi temizliği çalışıyor (3/3)',
      'Sistem hazır',
      'Temizlik kısmen tamamlandı',
    ],
  },
  {
    name: 'a clean whose second stage failed',
    api: {
      Clean: async (request) => {
        if (!request.quarantine) throw new Error('erişim engellendi');
        return makeResult({ freedBytes: 5 });
      },
    },
    before: async (page) => {
      page.setScanMode('quick');
      await analysed(page);
      await page.planClean();
    },
    act: (page) => finish(page.runClean()),
    shown: [
      'İki aşamalı temizlik planı hazır',
      'Güvenli temizlik aşamaları çalışıyor',
      'Kullanıcı temizliği çalışıyor (1/2)',
      'Yönetici temizliği çalışıyor (2/2)',
      'Sistem hazır',
      'Temizlik kısmen tamamlandı',
    ],
  },
  {
    name: 'a clean that could not start',
    api: { Clean: fail('plan süresi doldu') },
    before: async (page) => {
      userRulesOnly(page);
      await analysed(page);
      await page.planClean();
    },
    act: (page) => finish(page.runClean()),
    shown: [
      'Temizlik planı hazır',
      'Temizlik çalışıyor',
      'Kullanıcı temizliği çalışıyor (1/1)',
      'Sistem hazır',
      'Temizlik başarısız',
    ],
  },
  {
    name: 'a clean the user stopped in its first stage',
    before: async (page) => {
      page.setScanMode('quick');
      await analysed(page);
      await page.planClean();
    },
    act: async (page) => {
      const run = page.runClean();
      await page.cancelClean();
      await finish(run);
    },
    shown: [
      'İki aşamalı temizlik planı hazır',
      'Güvenli temizlik aşamaları çalışıyor',
      'Kullanıcı temizliği çalışıyor (1/2)',
      'Temizlik durduruluyor',
      'Sistem hazır',
      'Temizlik kısmen tamamlandı',
    ],
  },
  { name: 'a restore', act: (page) => page.restore('job-a'), shown: ['Sistem hazır', 'Geri alma çalışıyor', 'Geri alma tamamlandı', 'Sistem hazır'] },
  {
    name: 'a restore partly done',
    api: { RestoreQuarantine: async () => makeResult({ ok: false, partial: true, warnings: ['kilitli'] }) },
    act: (page) => page.restore('job-a'),
    shown: ['Sistem hazır', 'Geri alma çalışıyor', 'Sistem hazır'],
  },
  { name: 'a restore that failed', api: { RestoreQuarantine: fail('kayıt yok') }, act: (page) => page.restore('job-a'), shown: ['Sistem hazır', 'Geri alma çalışıyor', 'Geri alma başarısız'] },
  {
    name: 'a purge of one job',
    api: { PurgeQuarantine: async () => makeResult({ freedBytes: 100 }) },
    act: (page) => page.purge('job-a'),
    shown: [
      'Sistem hazır',
      'Karantina kalıcı olarak siliniyor',
      'Karantina kalıcı olarak silindi',
      'Sistem hazır',
    ],
  },
  {
    name: 'a purge partly done',
    api: { PurgeQuarantine: async () => makeResult({ ok: false, partial: true }) },
    act: (page) => page.purge('job-a'),
    shown: ['Sistem hazır', 'Karantina kalıcı olarak siliniyor', 'Sistem hazır'],
  },
  { name: 'a purge that failed', api: { PurgeQuarantine: fail('kilitli') }, act: (page) => page.purge('job-a'), shown: ['Sistem hazır', 'Karantina kalıcı olarak siliniyor', 'Karantina temizlenemedi'] },
  {
    name: 'a purge of an unreadable job that failed',
    api: { PurgeUnreadableQuarantine: fail('kilitli') },
    act: (page) => {
      page.requestPurgeOrphan('job-x');
      return page.confirm();
    },
    shown: ['Sistem hazır', 'Karantina kalıcı olarak siliniyor', 'Karantina temizlenemedi'],
  },
  {
    name: 'a purge of every job',
    api: { GetQuarantineJobs: async () => twoJobs, PurgeQuarantine: async () => makeResult({ freedBytes: 100 }) },
    act: (page) => page.purgeAll(),
    shown: ['Sistem hazır', 'Karantina kalıcı olarak siliniyor...', 'Sistem hazır', 'Karantina tamamen silindi'],
  },
  {
    name: 'a purge of every job with one refused',
    api: { GetQuarantineJobs: async () => twoJobs, PurgeQuarantine: async (id) => (id === 'job-b' ? fail('kilitli')() : makeResult()) },
    act: (page) => page.purgeAll(),
    shown: ['Sistem hazır', 'Karantina kalıcı olarak siliniyor...', 'Sistem hazır'],
  },
  { name: 'a purge of every job with none there', act: (page) => page.purgeAll(), shown: ['Sistem hazır'] },
  {
    name: 'the history cleared together with the quarantine',
    api: { GetQuarantineJobs: async () => twoJobs, PurgeQuarantine: async () => makeResult({ freedBytes: 100 }) },
    act: (page) => {
      page.store.dispatch({ type: 'dialog/confirm', request: { kind: 'clearHistoryWithQuarantine', title: '', description: '', summary: '', confirmLabel: '' } });
      return page.confirm();
    },
    shown: ['Sistem hazır', 'Karantina kalıcı olarak siliniyor...', 'Sistem hazır'],
  },
  {
    name: 'an AppData plan',
    before: (page) => analysed(page),
    act: (page) => page.planAppData(),
    shown: ['Analiz tamamlandı', 'AppData temizleme planı hazırlanıyor', 'AppData temizleme planı hazır'],
  },
  {
    name: 'an AppData plan that failed',
    api: { PlanAppDataCleanup: fail('envanter eskidi') },
    before: (page) => analysed(page),
    act: (page) => page.planAppData(),
    shown: ['Analiz tamamlandı', 'AppData temizleme planı hazırlanıyor', 'AppData planı hazırlanamadı'],
  },
  {
    name: 'an AppData cleanup',
    api: { CleanAppData: async () => makeResult({ freedBytes: 20 }) },
    before: async (page) => {
      await analysed(page);
      await page.planAppData();
    },
    act: (page) => page.runAppData(),
    shown: [
      'AppData temizleme planı hazır',
      'AppData temizliği çalışıyor',
      'Sistem hazır',
      'AppData temizliği tamamlandı',
    ],
  },
  {
    name: 'an AppData cleanup partly done',
    api: { CleanAppData: async () => makeResult({ freedBytes: 10, ok: false, partial: true }) },
    before: async (page) => {
      await analysed(page);
      await page.planAppData();
    },
    act: (page) => page.runAppData(),
    shown: [
      'AppData temizleme planı hazır',
      'AppData temizliği çalışıyor',
      'Sistem hazır',
      'AppData temizliği kısmen tamamlandı',
    ],
  },
  {
    name: 'an AppData cleanup that failed',
    api: { CleanAppData: fail('plan süresi doldu') },
    before: async (page) => {
      await analysed(page);
      await page.planAppData();
    },
    act: (page) => page.runAppData(),
    shown: ['AppData temizleme planı hazır', 'AppData temizliği çalışıyor', 'AppData temizliği başarısız'],
  },
  {
    name: 'a category minimum age saved',
    before: (page) => analysed(page),
    act: async (page) => {
      await page.saveCategoryMinimumAge({ category: 'Sistem', days: 7 });
    },
    shown: ['Analiz tamamlandı', 'Sistem hazır'],
  },
];

describe('the status line', () => {
  it.each(cases)('$name', async ({ api, before, act, shown }) => {
    const page = await loaded(fakeApi(api));
    await before?.(page);
    const seen = [view(page).statusLine];
    // Every state the page passes through, so a line shown only between two steps is listed too.
    const unsubscribe = page.store.subscribe(() => {
      const line = view(page).statusLine;
      if (seen.at(-1) !== line) seen.push(line);
    });
    await act(page);
    unsubscribe();
    expect(seen).toEqual(shown);
  });
});
