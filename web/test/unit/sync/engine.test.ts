// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_PARAMS } from '../../../src/engine';
import { localStore } from '../../../src/store';
import {
  applySyncResult,
  clearSyncStatus,
  createChangeGuard,
  createOutbox,
  flushOutbox,
  queueSettings,
  queueWishCreate,
  queueWorkLogDay,
  readJson,
  sendOutboxEntry,
  setToken,
  syncStatus,
  takeServiceWishId,
} from '../../../src/sync';
import type { OutboxEntry } from '../../../src/sync';
import { createMemoryStore, type MemoryStore } from '../memory-store';
import { fakeFetch, okAnswer } from './fake-fetch';

const A = '10001';
const DAY = '2026-03-02';
const billing = { regularHourly: 40, overtimeHourly: 60, rest: false, dailyMinutes: 480, manual: true };

beforeEach(() => {
  localStorage.clear();
  clearSyncStatus();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function outboxWith(store: MemoryStore, key: string, payload: unknown): OutboxEntry {
  return createOutbox(store, A).put(key, payload);
}

describe('applySyncResult', () => {
  test('settings kept newer at the service replace the local ones when no newer change is queued', () => {
    const store = createMemoryStore({ data_owner_uid: A, salary_params: { monthlySalary: 1 } });
    const entry = outboxWith(store, 'settings', { settings: { monthlySalary: 1 } });
    const replaced = applySyncResult(store, A, entry, { data: { monthlySalary: 2 }, error: null, revision: 5, applied: false });
    expect(replaced).toBe(true);
    expect(store.get('salary_params')).toEqual({ monthlySalary: 2 });
    expect(store.get(`settings_revision:${A}`)).toBe(5);
  });

  test('no service settings removes the local ones', () => {
    const store = createMemoryStore({ data_owner_uid: A, salary_params: { monthlySalary: 1 } });
    const entry = outboxWith(store, 'settings', { settings: DEFAULT_PARAMS });
    expect(applySyncResult(store, A, entry, { data: null, error: null, applied: false })).toBe(true);
    expect(store.get('salary_params')).toBeNull();
  });

  test.each([
    ['applied true', true, true],
    ['applied absent', undefined, true],
    ['newer change queued', false, false],
  ])('settings stay local: %s', (_name, applied, latest) => {
    const store = createMemoryStore({ data_owner_uid: A, salary_params: { monthlySalary: 1 } });
    const entry = outboxWith(store, 'settings', { settings: {} });
    if (!latest) createOutbox(store, A).put('settings', { settings: { monthlySalary: 3 } });
    const result = { data: { monthlySalary: 2 }, error: null, revision: 6, ...(applied === undefined ? {} : { applied }) };
    expect(applySyncResult(store, A, entry, result)).toBe(false);
    expect(store.get('salary_params')).toEqual({ monthlySalary: 1 });
    expect(store.get(`settings_revision:${A}`)).toBe(6);
  });

  test('another owner: nothing is written', () => {
    const store = createMemoryStore({ data_owner_uid: '999', salary_params: { monthlySalary: 1 } });
    const entry = outboxWith(store, 'settings', {});
    expect(applySyncResult(store, A, entry, { data: { monthlySalary: 2 }, error: null, revision: 1, applied: false })).toBe(false);
    expect(store.dump()).toEqual({ data_owner_uid: '999', salary_params: { monthlySalary: 1 }, [`sync_outbox:${A}`]: [entry] });
  });

  test('a day kept newer at the service becomes the service day', () => {
    const store = createMemoryStore({ data_owner_uid: A, work_log: { [DAY]: { minutes: 10, updatedAt: 1, modifiedAt: 1 } } });
    const entry = outboxWith(store, `work:${DAY}`, { date: DAY, minutes: 10 });
    const result = { data: { minutes: 480, billing }, error: null, revision: 'r2', modifiedAt: 900, applied: false };
    expect(applySyncResult(store, A, entry, result)).toBe(true);
    expect(JSON.stringify(store.get('work_log'))).toBe(
      JSON.stringify({ [DAY]: { updatedAt: 900, minutes: 480, billing, revision: 'r2', modifiedAt: 900 } }),
    );
  });

  test('an accepted day keeps its minutes and takes the revision, and the time only when latest', () => {
    const day = { minutes: 10, updatedAt: 1, billing, modifiedAt: 1 };
    const latest = createMemoryStore({ data_owner_uid: A, work_log: { [DAY]: day }, [`work_conflicts:${A}`]: [DAY, '2026-03-01'] });
    const entry = outboxWith(latest, `work:${DAY}`, { date: DAY, minutes: 10 });
    expect(applySyncResult(latest, A, entry, { data: null, error: null, revision: 7, modifiedAt: 50, applied: true })).toBe(false);
    expect(latest.get('work_log')).toEqual({ [DAY]: { ...day, revision: 7, modifiedAt: 50 } });
    expect(latest.get(`work_conflicts:${A}`)).toEqual(['2026-03-01']);

    const stale = createMemoryStore({ data_owner_uid: A, work_log: { [DAY]: day } });
    const old = outboxWith(stale, `work:${DAY}`, { date: DAY, minutes: 10 });
    createOutbox(stale, A).put(`work:${DAY}`, { date: DAY, minutes: 20 });
    const answer = { data: { minutes: 480, billing }, error: null, revision: 8, modifiedAt: 60, applied: false };
    expect(applySyncResult(stale, A, old, answer)).toBe(false);
    expect(stale.get('work_log')).toEqual({ [DAY]: { ...day, revision: 8 } });
    expect(stale.get(`work_conflicts:${A}`)).toEqual([]);
  });
});

describe('change guard', () => {
  test('ignores the days revisions and modification times, sees every other change', () => {
    const store = createMemoryStore({ data_owner_uid: A, work_log: { [DAY]: { minutes: 1, updatedAt: 1, modifiedAt: 1 } } });
    const guard = createChangeGuard(store);
    store.set('work_log', { [DAY]: { minutes: 1, updatedAt: 1, modifiedAt: 99, revision: 3 } });
    expect(guard.unchanged()).toBe(true);
    const changes: [string, unknown][] = [
      ['work_log', { [DAY]: { minutes: 2, updatedAt: 1 } }],
      ['salary_params', DEFAULT_PARAMS],
      ['wishlist', []],
      ['data_owner_uid', '2'],
    ];
    for (const [key, value] of changes) {
      const g = createChangeGuard(store);
      const before = store.get(key);
      store.set(key, value);
      expect(g.unchanged()).toBe(false);
      g.checkpoint();
      expect(g.unchanged()).toBe(true);
      if (before === null) store.remove(key);
      else store.set(key, before);
    }
  });
});

describe('queueing', () => {
  test('nobody owns the data: nothing is queued', async () => {
    expect(await queueSettings(DEFAULT_PARAMS)).toEqual({ ok: false, signedOut: true });
    expect(await queueWorkLogDay(DAY, 5, billing)).toEqual({ ok: false, signedOut: true });
    expect(await queueWishCreate('书', 1, '17')).toEqual({ ok: false, signedOut: true });
    expect(Object.keys({ ...localStorage })).toEqual([]);
  });

  test('an owner without a token: queued, not sent, pending', async () => {
    const sent = fakeFetch(okAnswer());
    localStore.set('data_owner_uid', A);
    localStore.set(`settings_revision:${A}`, 'r1');
    const first = await queueSettings({ ...DEFAULT_PARAMS, monthlySalary: 1 });
    const second = await queueSettings({ ...DEFAULT_PARAMS, monthlySalary: 2 });
    expect(first).toEqual({ ok: false, error: { code: 'PENDING_SYNC', message: '已保存在本机，等待同步' }, signedOut: true });
    expect(second.error?.code).toBe('PENDING_SYNC');
    expect(sent).toEqual([]);
    const entries = createOutbox(localStore, A).entries();
    expect(entries.map((e) => e.payload)).toEqual([{ settings: { ...DEFAULT_PARAMS, monthlySalary: 2 }, baseRevision: 'r1' }]);
  });

  test('a day is queued with its stored time and revision, else its update time and none', async () => {
    localStore.set('data_owner_uid', A);
    localStore.set('work_log', {
      [DAY]: { minutes: 5, updatedAt: 10, modifiedAt: 20, revision: 4 },
      '2026-03-03': { minutes: 6, updatedAt: 30 },
    });
    await queueWorkLogDay(DAY, 5, billing);
    await queueWorkLogDay('2026-03-03', 6, undefined);
    vi.useFakeTimers({ now: 777, toFake: ['Date'] });
    await queueWorkLogDay('2026-03-04', 0, undefined);
    expect(createOutbox(localStore, A).entries().map((e) => e.payload)).toEqual([
      { date: DAY, minutes: 5, billing, modifiedAt: 20, baseRevision: 4 },
      { date: '2026-03-03', minutes: 6, modifiedAt: 30, baseRevision: 'none' },
      { date: '2026-03-04', minutes: 0, modifiedAt: 777, baseRevision: 'none' },
    ]);
  });

  test('a wish without a client id gets one of its own', async () => {
    localStore.set('data_owner_uid', A);
    await queueWishCreate('书', 10);
    const [entry] = createOutbox(localStore, A).entries();
    expect(entry.key).toMatch(/^wish-create:wish_[0-9]+_[0-9a-z]+$/);
    expect(entry.payload).toEqual({ name: '书', price: 10, clientId: entry.key.slice('wish-create:'.length) });
  });
});

describe('sending', () => {
  test('a send that throws counts as a failure and leaves the outbox as it was', async () => {
    fakeFetch(okAnswer({ id: 5 }));
    localStore.set('data_owner_uid', A);
    setToken('t');
    const outbox = createOutbox(localStore, A);
    outbox.put('wish-create:c1', { name: 'x', price: 1, clientId: 'c1' });
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    await flushOutbox();
    setItem.mockRestore();
    expect(outbox.entries().map((e) => e.key)).toEqual(['wish-create:c1']);
  });

  test('an update of a wish whose service id is unknown fails without a request or status', async () => {
    const sent = fakeFetch(okAnswer());
    localStore.set('data_owner_uid', A);
    setToken('t');
    const entry = createOutbox(localStore, A).put('wish-update:c9', { id: 'c9', patch: { done: true } });
    expect(await sendOutboxEntry(entry, A)).toBe(false);
    expect(sent).toEqual([]);
    expect(get(syncStatus)).toBe('');
    localStore.set(`wish_ids:${A}`, { c9: 31 });
    expect(await sendOutboxEntry(entry, A)).toBe(true);
    expect(sent.map((r) => [r.method, r.url.replace(/^.*\/api/, '/api'), r.body])).toEqual([
      ['PUT', '/api/wishes/31', '{"done":true}'],
    ]);
  });
});

describe('a run', () => {
  test('reads the outbox once, and once more for each accepted entry, which it rebases and removes', async () => {
    const sent = fakeFetch(okAnswer(null, { revision: 'r2', applied: true }));
    localStore.set('data_owner_uid', A);
    setToken('t');
    const outbox = createOutbox(localStore, A);
    outbox.put('settings', { settings: DEFAULT_PARAMS });
    outbox.put(`work:${DAY}`, { date: DAY, minutes: 5, billing, modifiedAt: 1, baseRevision: 'none' });
    const getItem = vi.spyOn(Storage.prototype, 'getItem');
    await flushOutbox();
    const reads = getItem.mock.calls.filter(([key]) => key === `sync_outbox:${A}`).length;
    getItem.mockRestore();
    expect(sent).toHaveLength(2);
    expect(reads).toBe(3);
    expect(outbox.entries()).toEqual([]);
    expect(localStore.get(`settings_revision:${A}`)).toBe('r2');
    expect(get(syncStatus)).toBe('已按最新修改同步');
  });
});

describe('a queued settings change', () => {
  const T_NOW = 1_750_000_000_000;
  beforeEach(() => {
    vi.useFakeTimers({ now: T_NOW, toFake: ['Date'] });
  });
  const queued = { key: 'settings', revision: 5, payload: { settings: DEFAULT_PARAMS, baseRevision: 'r7' } };
  const changed = { ...DEFAULT_PARAMS, monthlySalary: 2 };

  function signIn(token: boolean): void {
    localStore.set('data_owner_uid', A);
    localStore.set(`settings_revision:${A}`, 'r1');
    localStore.set(`sync_outbox:${A}`, [queued]);
    if (token) setToken('t');
  }

  /** Parses of a stored outbox list while `run` runs. */
  async function listParses(run: () => Promise<unknown>): Promise<{ parses: number; result: unknown }> {
    const parse = vi.spyOn(JSON, 'parse');
    try {
      const result = await run();
      return { parses: parse.mock.calls.filter(([text]) => typeof text === 'string' && text.startsWith('[')).length, result };
    } finally {
      parse.mockRestore();
    }
  }

  test.each<[string, boolean, (() => Response | Promise<Response>) | null, number, unknown, unknown[]]>([
    ['without a token: the write, then the check that it stayed', false, null, 2, 'PENDING_SYNC', ['settings']],
    ['with a send that fails: the write and the start of the run; the run wrote nothing', true, () => Promise.reject(new TypeError('offline')), 2, 'PENDING_SYNC', ['settings']],
    ['with an accepted send: the write, the start of the run, the settling, the check', true, () => new Response(okAnswer(null, { revision: 'r8', applied: true }).body), 4, null, []],
  ])('is read in full once per step %s', async (_name, token, answer, parses, code, left) => {
    signIn(token);
    const bodies: unknown[] = [];
    vi.stubGlobal('fetch', (_url: string, init: RequestInit) => {
      bodies.push(JSON.parse(String(init.body)));
      return answer!();
    });
    const run = await listParses(() => queueSettings(changed));
    expect(run.parses).toBe(parses);
    expect((run.result as { error?: { code: string } }).error?.code ?? null).toBe(code);
    // The change is rebased on the queued change's base, not on the stored revision.
    expect(bodies).toEqual(token ? [{ settings: changed, baseRevision: 'r7', modifiedAt: T_NOW }] : []);
    expect(createOutbox(localStore, A).entries().map((entry) => entry.key)).toEqual(left);
  });

  test.each<[string, () => unknown[], boolean, unknown[]]>([
    ['takes the change out: it left the outbox', () => [], true, []],
    ['damages it: it is dropped and left the outbox', () => [{ key: 'settings', revision: 'x', payload: {} }], true, []],
    ['puts a newer version: it is still waiting', () => [{ ...queued, revision: T_NOW + 1 }], false, ['settings']],
    ['queues a day ahead of it: it is still waiting', () => [{ key: `work:${DAY}`, revision: 1, payload: { date: DAY, minutes: 5, baseRevision: 'none' } }, ...(localStore.get(`sync_outbox:${A}`) as unknown[])], false, [`work:${DAY}`, 'settings']],
  ])('answers by the stored list when another window, during a send that fails, %s', async (_name, written, ok, left) => {
    signIn(true);
    vi.stubGlobal('fetch', () => {
      localStorage.setItem(`sync_outbox:${A}`, JSON.stringify(written()));
      return Promise.reject(new TypeError('offline'));
    });
    const result = await queueSettings(changed);
    expect(result.ok).toBe(ok);
    expect(createOutbox(localStore, A).entries().map((entry) => entry.key)).toEqual(left);
    expect(localStore.get(`sync_outbox:${A}`)).toHaveLength(left.length);
  });
});

describe('a created wish', () => {
  test.each<[string, unknown, unknown]>([
    ['takes the service id wherever its device id stands, compared as text', [{ id: 17, name: 'a' }, { id: '18' }, 'x', { id: '17', done: true }], [{ id: 31, name: 'a' }, { id: '18' }, 'x', { id: 31, done: true }]],
    ['leaves a list without it as it is, unwritten', [{ id: '18' }], null],
    ['leaves a stored value that is not a list as it is', { id: '17' }, null],
  ])('%s', (_name, stored, renamed) => {
    const store = createMemoryStore({ wishlist: stored });
    expect(takeServiceWishId('17', 31, store)).toEqual(renamed);
    expect(store.get('wishlist')).toEqual(renamed ?? stored);
    expect(store.writes).toEqual(renamed === null ? [] : ['wishlist']);
  });
});

describe('readJson', () => {
  test.each([
    ['absent', null, 'fb'],
    ['empty', '', 'fb'],
    ['not JSON', '{oops', 'fb'],
    ['JSON', '{"a":1}', { a: 1 }],
  ])('%s', (_name, text, expected) => {
    if (text !== null) localStorage.setItem('k', text);
    expect(readJson('k', 'fb')).toEqual(expected);
  });
});
