// Queueing: each change goes into the owner's outbox, a run starts at once, and the result tells
// whether the change left the outbox.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { DEFAULT_PARAMS } from '../../../src/engine';
import { clearSyncStatus, createOutbox, queueSettings, queueWishCreate, queueWorkLogDay, setToken } from '../../../src/sync';
import type { MemoryStore } from '../memory-store';
import { freshDevice } from './device';
import { fakeFetch, okAnswer } from './fake-fetch';
import { A, DAY, billing } from './fixtures';

let store: MemoryStore;

beforeEach(() => {
  store = freshDevice();
  clearSyncStatus();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('queueing', () => {
  test('nobody owns the data: nothing is queued', async () => {
    expect(await queueSettings(DEFAULT_PARAMS)).toEqual({ ok: false, signedOut: true });
    expect(await queueWorkLogDay(DAY, 5, billing)).toEqual({ ok: false, signedOut: true });
    expect(await queueWishCreate('书', 1, '17')).toEqual({ ok: false, signedOut: true });
    expect(Object.keys(store.dump())).toEqual([]);
  });

  test('an owner without a token: queued, not sent, pending', async () => {
    const sent = fakeFetch(okAnswer());
    store.set('data_owner_uid', A);
    store.set(`settings_revision:${A}`, 'r1');
    const first = await queueSettings({ ...DEFAULT_PARAMS, monthlySalary: 1 });
    const second = await queueSettings({ ...DEFAULT_PARAMS, monthlySalary: 2 });
    expect(first).toEqual({ ok: false, error: { code: 'PENDING_SYNC', message: '已保存在本机，等待同步' }, signedOut: true });
    expect(second.error?.code).toBe('PENDING_SYNC');
    expect(sent).toEqual([]);
    const entries = createOutbox(A).entries();
    expect(entries.map((e) => e.payload)).toEqual([{ settings: { ...DEFAULT_PARAMS, monthlySalary: 2 }, baseRevision: 'r1' }]);
  });

  test('a day is queued with its stored time and revision, else its update time and none', async () => {
    store.set('data_owner_uid', A);
    store.set('work_log', {
      [DAY]: { minutes: 5, updatedAt: 10, modifiedAt: 20, revision: 4 },
      '2026-03-03': { minutes: 6, updatedAt: 30 },
    });
    await queueWorkLogDay(DAY, 5, billing);
    await queueWorkLogDay('2026-03-03', 6, undefined);
    vi.useFakeTimers({ now: 777, toFake: ['Date'] });
    await queueWorkLogDay('2026-03-04', 0, undefined);
    expect(createOutbox(A).entries().map((e) => e.payload)).toEqual([
      { date: DAY, minutes: 5, billing, modifiedAt: 20, baseRevision: 4 },
      { date: '2026-03-03', minutes: 6, modifiedAt: 30, baseRevision: 'none' },
      { date: '2026-03-04', minutes: 0, modifiedAt: 777, baseRevision: 'none' },
    ]);
  });

  test('a wish without a client id gets one of its own', async () => {
    store.set('data_owner_uid', A);
    await queueWishCreate('书', 10);
    const [entry] = createOutbox(A).entries();
    expect(entry.key).toMatch(/^wish-create:wish_[0-9]+_[0-9a-z]+$/);
    expect(entry.payload).toEqual({ name: '书', price: 10, clientId: entry.key.slice('wish-create:'.length) });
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
    store.set('data_owner_uid', A);
    store.set(`settings_revision:${A}`, 'r1');
    store.set(`sync_outbox:${A}`, [queued]);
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
    ['without a token: the write; the check that it stayed reads the list the write left', false, null, 1, 'PENDING_SYNC', ['settings']],
    ['with a send that fails: the write; the run and the check read the list it left, as the run wrote nothing', true, () => Promise.reject(new TypeError('offline')), 1, 'PENDING_SYNC', ['settings']],
    ['with an accepted send: the write (the run and the settling read the list it left), then the check of the list the settling wrote', true, () => new Response(okAnswer(null, { revision: 'r8', applied: true }).body), 2, null, []],
  ])('is parsed only where another text was stored: %s', async (_name, token, answer, parses, code, left) => {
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
    expect(createOutbox(A).entries().map((entry) => entry.key)).toEqual(left);
  });

  test.each<[string, () => unknown[], boolean, unknown[]]>([
    ['takes the change out: it left the outbox', () => [], true, []],
    ['damages it: it is dropped and left the outbox', () => [{ key: 'settings', revision: 'x', payload: {} }], true, []],
    ['puts a newer version: it is still waiting', () => [{ ...queued, revision: T_NOW + 1 }], false, ['settings']],
    ['queues a day ahead of it: it is still waiting', () => [{ key: `work:${DAY}`, revision: 1, payload: { date: DAY, minutes: 5, baseRevision: 'none' } }, ...(store.get(`sync_outbox:${A}`) as unknown[])], false, [`work:${DAY}`, 'settings']],
  ])('answers by the stored list when another window, during a send that fails, %s', async (_name, written, ok, left) => {
    signIn(true);
    vi.stubGlobal('fetch', () => {
      store.texts.set(`sync_outbox:${A}`, JSON.stringify(written()));
      return Promise.reject(new TypeError('offline'));
    });
    const result = await queueSettings(changed);
    expect(result.ok).toBe(ok);
    expect(createOutbox(A).entries().map((entry) => entry.key)).toEqual(left);
    expect(store.get(`sync_outbox:${A}`)).toHaveLength(left.length);
  });
});
