import { describe, expect, it } from 'vitest';
import {
  combinePreview,
  fixedCleanOptions,
  mergeResults,
  planFingerprint,
  plannedFates,
  samePlan,
  splitStages,
  type CleanOptions,
  type PlannedStage,
} from '../../src/logic/stages';
import { makeAction, makeAppDataPlan, makePlan, makeResult, makeRule } from './fixtures';

const rules = [
  makeRule('user_temp'),
  makeRule('edge_cache', { category: 'Tarayıcı', reversible: false }),
  makeRule('windows_temp', { requiresAdmin: true }),
  makeRule('windows_update', { requiresAdmin: true }),
];

const off: CleanOptions = { restorePoint: false, flushDns: false, dism: false, quarantine: true, allowElevation: true };

describe('splitStages', () => {
  it.each([
    {
      name: 'user and admin rules: user stage first',
      selected: ['windows_update', 'user_temp', 'edge_cache', 'windows_temp'],
      options: off,
      expected: [
        { kind: 'user', ruleKeys: ['user_temp', 'edge_cache'], quarantine: true, allowElevation: false },
        { kind: 'admin', ruleKeys: ['windows_temp', 'windows_update'], quarantine: false, allowElevation: true },
      ],
    },
    {
      name: 'a restore point puts the administrator stage first',
      selected: ['user_temp', 'windows_temp'],
      options: { ...off, restorePoint: true },
      expected: [
        { kind: 'admin', ruleKeys: ['windows_temp'], quarantine: false, allowElevation: true },
        { kind: 'user', ruleKeys: ['user_temp'], quarantine: true, allowElevation: false },
      ],
    },
    {
      name: 'only administrator rules: one stage without quarantine',
      selected: ['windows_temp'],
      options: off,
      expected: [{ kind: 'admin', ruleKeys: ['windows_temp'], quarantine: false, allowElevation: true }],
    },
    {
      name: 'DNS flush alone makes a user stage without quarantine',
      selected: [],
      options: { ...off, flushDns: true },
      expected: [{ kind: 'user', ruleKeys: [], quarantine: false, allowElevation: false }],
    },
    {
      name: 'DISM alone makes an administrator stage',
      selected: [],
      options: { ...off, dism: true },
      expected: [{ kind: 'admin', ruleKeys: [], quarantine: false, allowElevation: true }],
    },
    {
      name: 'keys missing from the rule list are dropped',
      selected: ['gone_rule'],
      options: off,
      expected: [],
    },
  ])('$name', ({ selected, options, expected }) => {
    const stages = splitStages(rules, new Set(selected), options);
    expect(
      stages.map((stage) => ({
        kind: stage.kind,
        ruleKeys: stage.request.ruleKeys,
        quarantine: stage.request.quarantine,
        allowElevation: stage.request.allowElevation,
      })),
    ).toEqual(expected);
  });

  it('writes the stage texts and the fixed request fields', () => {
    const [user, admin] = splitStages(rules, new Set(['user_temp', 'windows_temp']), { ...off, restorePoint: false });
    expect(user.title).toBe('Kullanıcı temizliği');
    expect(user.description).toBe('Normal kullanıcı hedefleri korumalı karantinayla çalıştırılır.');
    expect(user.request).toMatchObject({ restorePoint: false, storeCache: false, dism: false, planId: '' });
    expect(admin.title).toBe('Yönetici temizliği');
    expect(admin.description).toBe('Yalnızca yönetici hedefleri ayrı UAC onayıyla ve kalıcı olarak çalıştırılır.');
    expect(admin.request).toMatchObject({ flushDns: false, storeCache: false, quarantine: false, planId: '' });
  });

  it('says the user stage runs with standard rights when quarantine is off', () => {
    const [user] = splitStages(rules, new Set(['user_temp']), { ...off, quarantine: false });
    expect(user.description).toBe('Normal kullanıcı hedefleri standart yetkiyle çalıştırılır.');
    expect(user.request.quarantine).toBe(false);
  });

  it('the page itself cleans with quarantine and elevation allowed, nothing else', () => {
    expect(fixedCleanOptions).toEqual(off);
  });
});

describe('plan fingerprints', () => {
  const base = makePlan([makeAction('user_temp'), makeAction('edge_cache', { reversible: false })]);

  it('ignore ids, times, sizes, names and warnings', () => {
    const remeasured = makePlan(
      [
        makeAction('user_temp', { expectedBytes: 999, expectedFiles: 7, name: 'başka' }),
        makeAction('edge_cache', { reversible: false, expectedBytes: 1 }),
      ],
      { createdAt: '2026-01-01T00:00:00Z', warnings: ['uyarı'] },
    );
    expect(samePlan(base, remeasured)).toBe(true);
  });

  it.each([
    ['a different path', makePlan([makeAction('user_temp', { path: 'C:\\other' }), makeAction('edge_cache', { reversible: false })])],
    ['an action more', makePlan([makeAction('user_temp'), makeAction('edge_cache', { reversible: false }), makeAction('x')])],
    ['actions reordered', makePlan([makeAction('edge_cache', { reversible: false }), makeAction('user_temp')])],
    ['an action now reversible', makePlan([makeAction('user_temp'), makeAction('edge_cache')])],
    ['an action now needing administrator rights', makePlan([makeAction('user_temp', { requiresAdmin: true }), makeAction('edge_cache', { reversible: false })], { requiresElevation: false })],
    ['the plan now needing elevation', { ...base, requiresElevation: true }],
    ['the plan no longer reversible', { ...base, reversible: !base.reversible }],
  ])('change with %s', (_name, changed) => {
    expect(planFingerprint(changed)).not.toBe(planFingerprint(base));
    expect(samePlan(base, changed)).toBe(false);
  });

  it('treat a null action list like an empty one', () => {
    expect(samePlan(makePlan([]), { ...makePlan([]), actions: null })).toBe(true);
  });
});

describe('combinePreview', () => {
  const stage = (kind: 'user' | 'admin', plan: ReturnType<typeof makePlan>): PlannedStage => ({
    kind,
    title: kind,
    description: '',
    request: { ruleKeys: [], restorePoint: false, flushDns: false, storeCache: false, dism: false, quarantine: false, allowElevation: false, planId: '' },
    plan,
  });

  it('concatenates actions in stage order and sums the totals', () => {
    const user = makePlan([makeAction('a', { expectedBytes: 10, expectedFiles: 2 })], { warnings: ['u'] });
    const admin = makePlan([makeAction('b', { expectedBytes: 5, expectedFiles: 3, requiresAdmin: true, reversible: false })], {
      warnings: ['a'],
    });
    const preview = combinePreview([stage('user', user), stage('admin', admin)], 'now');
    expect(preview).toMatchObject({
      id: 'workflow-preview',
      createdAt: 'now',
      totalBytes: 15,
      totalFiles: 5,
      requiresElevation: true,
      reversible: false,
      warnings: ['u', 'a'],
    });
    expect(preview.actions?.map((action) => action.ruleKey)).toEqual(['a', 'b']);
  });

  it('is reversible only with at least one action, all reversible', () => {
    expect(combinePreview([stage('user', makePlan([makeAction('a')]))], 'now').reversible).toBe(true);
    expect(combinePreview([stage('user', makePlan([]))], 'now').reversible).toBe(false);
    expect(combinePreview([stage('user', makePlan([makeAction('a')]))], 'now').requiresElevation).toBe(false);
  });
});

describe('plannedFates', () => {
  it('puts every rule and AppData action under the fate its plan states, with the sums of each', () => {
    const stage = (plan: ReturnType<typeof makePlan>): PlannedStage => ({
      kind: 'user',
      title: 'user',
      description: '',
      request: { ruleKeys: [], restorePoint: false, flushDns: false, storeCache: false, dism: false, quarantine: true, allowElevation: false, planId: '' },
      plan,
    });
    const rulesPlan = makePlan([
      makeAction('user_temp', { expectedBytes: 100, expectedFiles: 4 }),
      // The Recycle Bin is a user target that is still deleted for good.
      makeAction('recycle_bin', { expectedBytes: 30, expectedFiles: 2, reversible: false }),
      makeAction('windows_update', { expectedBytes: 7, expectedFiles: 1, requiresAdmin: true, reversible: false }),
    ]);
    const appData = makeAppDataPlan({ inventoryId: 'inv', itemIds: ['leftover-editor', 'cache-chat'], planId: '' });
    const fates = plannedFates({
      stages: [stage(rulesPlan)],
      appData: { request: { inventoryId: 'inv', itemIds: [], planId: '' }, plan: appData },
      preview: combinePreview([stage(rulesPlan)], 'now'),
    });
    expect(fates.quarantine.targets.map((target) => target.name)).toEqual(['user_temp', 'leftover-editor']);
    expect([fates.quarantine.bytes, fates.quarantine.files]).toEqual([110, 5]);
    expect(fates.permanent.targets.map((target) => [target.name, target.requiresAdmin])).toEqual([
      ['recycle_bin', false],
      ['windows_update', true],
      ['cache-chat', false],
    ]);
    expect([fates.permanent.bytes, fates.permanent.files]).toEqual([47, 4]);
  });
});

describe('mergeResults', () => {
  const user = makeResult({
    deletedFiles: 10,
    freedBytes: 100,
    quarantinedBytes: 50,
    warnings: ['w1'],
    actions: [{ name: 'a' } as never],
    rollbackId: 'job-1',
    rollbackReady: true,
  });
  const admin = makeResult({ deletedFiles: 5, freedBytes: 40, failed: 3, ok: false, partial: true, warnings: ['w2'], actions: [{ name: 'b' } as never] });

  it('sums counters, concatenates lists and keeps the ready rollback', () => {
    expect(mergeResults([user, admin])).toEqual({
      deletedFiles: 15,
      freedBytes: 140,
      quarantinedBytes: 50,
      failed: 3,
      ok: false,
      partial: true,
      warnings: ['w1', 'w2'],
      actions: [{ name: 'a' }, { name: 'b' }],
      rollbackId: 'job-1',
      rollbackReady: true,
    });
  });

  it.each([
    ['all ok', [makeResult(), makeResult()], undefined, { ok: true, partial: false }],
    ['one partial but ok', [makeResult(), makeResult({ partial: true })], undefined, { ok: true, partial: true }],
    ['no results', [], undefined, { ok: false, partial: false }],
    ['a failed stage', [makeResult()], 'Yönetici temizliği tamamlanamadı: x', { ok: false, partial: true, failed: 1 }],
  ])('%s', (_name, results, failure, expected) => {
    expect(mergeResults(results, failure)).toMatchObject(expected);
  });

  it('adds a failed stage to the failures and its message to the warnings', () => {
    const merged = mergeResults([admin], 'Kullanıcı temizliği tamamlanamadı: hata');
    expect(merged.failed).toBe(4);
    expect(merged.warnings).toEqual(['w2', 'Kullanıcı temizliği tamamlanamadı: hata']);
  });

  it('ignores rollback ids that are not ready or empty', () => {
    const notReady = makeResult({ rollbackId: 'job-x', rollbackReady: false });
    const emptyReady = makeResult({ rollbackId: '', rollbackReady: true });
    const ready = makeResult({ rollbackId: 'job-2', rollbackReady: true });
    expect(mergeResults([notReady, emptyReady])).toMatchObject({ rollbackId: '', rollbackReady: false });
    expect(mergeResults([notReady, emptyReady, ready])).toMatchObject({ rollbackId: 'job-2', rollbackReady: true });
  });
});
