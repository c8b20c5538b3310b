// The kinds of change the outbox carries: a stored entry that can never be sent is dropped when the
// outbox is read, so that it holds back none behind it.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_PARAMS } from '../../../src/engine';
import { clearSyncStatus, createOutbox, flushOutbox, setToken, syncStatus } from '../../../src/sync';
import type { MemoryStore } from '../memory-store';
import { freshDevice } from './device';
import { fakeFetch, okAnswer } from './fake-fetch';
import { A, DAY, billing, localSettings } from './fixtures';
import { deepValue } from '../../deep-values';

let store: MemoryStore;

beforeEach(() => {
  store = freshDevice({ data_owner_uid: A, salary_params: localSettings });
  setToken('t');
  clearSyncStatus();
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('stored outbox entries that can never be sent are dropped when the outbox is read', () => {
  const sound = { key: 'settings', revision: 50, payload: { settings: localSettings } };
  const work = (payload: Record<string, unknown>) => ({
    key: `work:${DAY}`,
    revision: 10,
    payload: { date: DAY, minutes: 60, billing, modifiedAt: 5, baseRevision: 'none', ...payload },
  });
  test.each<[string, unknown]>([
    ['null', null],
    ['a key that is a number', { key: 5 }],
    ['a text revision and no payload', { key: `work:${DAY}`, revision: 'x', payload: null }],
    ['no revision', { key: 'wish-delete:31', payload: { id: 31 } }],
    ['a key of no known kind', { key: 'theme', revision: 1, payload: { dark: true } }],
    ['settings that are a text', { key: 'settings', revision: 1, payload: { settings: 'x' } }],
    ['settings with a damaged field', { key: 'settings', revision: 1, payload: { settings: { ...DEFAULT_PARAMS, gender: '?' } } }],
    ['a day with text minutes', work({ minutes: '60' })],
    ['a day of more minutes than a day has', work({ minutes: 2000 })],
    ['a day whose rates overflow', work({ billing: { ...billing, overtimeHourly: 1e308 } })],
    ['a day without a date', work({ date: undefined })],
    ['a day whose date is not its key', work({ date: '2026-03-03' })],
    ['a day whose date is not a date', { ...work({ date: '2026-02-30' }), key: 'work:2026-02-30' }],
    ['a day whose base is an object', work({ baseRevision: { r: 1 } })],
    ['a day whose time is text', work({ modifiedAt: 'now' })],
    ['a new wish without a name', { key: 'wish-create:c1', revision: 1, payload: { price: 1, clientId: 'c1' } }],
    ['a new wish with a text price', { key: 'wish-create:c1', revision: 1, payload: { name: 'x', price: '1', clientId: 'c1' } }],
    ['a new wish under another client id', { key: 'wish-create:c1', revision: 1, payload: { name: 'x', price: 1, clientId: 'c2' } }],
    ['a wish change without a patch', { key: 'wish-update:31', revision: 1, payload: { id: 31 } }],
    ['a wish change naming another wish', { key: 'wish-update:31', revision: 1, payload: { id: 32, patch: { done: true } } }],
    ['a wish deletion whose id is an object', { key: 'wish-delete:31', revision: 1, payload: { id: {} } }],
    // Nested far deeper than any record: each would be sent as it is.
    ['settings with a member 10,000 levels deep', { key: 'settings', revision: 1, payload: { settings: { ...localSettings, x: deepValue('lists', 10_000) } } }],
    ['settings with an extra-income record 100,000 levels deep', { key: 'settings', revision: 1, payload: { settings: { ...localSettings, extraIncome: [{ id: '1', amount: 1, note: '', date: DAY, x: deepValue('objects', 100_000) }] } } }],
    ['a day whose rates hold a member 10,000 levels deep', work({ billing: { ...billing, x: deepValue('objects', 10_000) } })],
    ['a wish change whose patch is 100,000 levels deep', { key: 'wish-update:31', revision: 1, payload: { id: 31, patch: { done: deepValue('lists', 100_000) } } }],
  ])('%s', async (_name, damaged) => {
    const sent = fakeFetch(okAnswer(null, { revision: 'r2' }));
    store.set(`sync_outbox:${A}`, [damaged, sound]);
    await flushOutbox();
    expect(sent.map((r) => [r.method, new URL(r.url).pathname])).toEqual([['PUT', '/api/settings']]);
    expect(store.texts.get(`sync_outbox:${A}`)).toBe('[]');
    expect(get(syncStatus)).toBe('已按最新修改同步');
  });

  test('the outbox of the report: two unsendable items between null and a sound entry', async () => {
    const sent = fakeFetch(okAnswer(null, { revision: 'r2' }));
    store.set(`sync_outbox:${A}`, [null, { key: 5 }, { key: `work:${DAY}`, revision: 'x', payload: null }, sound]);
    await flushOutbox();
    expect(sent).toHaveLength(1);
    expect(store.get(`sync_outbox:${A}`)).toEqual([]);
  });

  test('sound entries of every kind stay, in order, behind a failing head', async () => {
    const sent = fakeFetch({ status: 500, body: '{"code":"DOWN"}' });
    const entries = [
      work({}),
      { key: 'wish-create:c1', revision: 2, payload: { name: '书', price: 30, clientId: 'c1' } },
      { key: 'wish-update:c1', revision: 3, payload: { id: 'c1', patch: { done: true } } },
      { key: 'wish-delete:31', revision: 4, payload: { id: 31 } },
      { key: 'settings', revision: 5, payload: { ...localSettings, baseRevision: 'r1' } },
      { key: 'work:2026-03-03', revision: 6, payload: { date: '2026-03-03', minutes: 0 } },
    ];
    store.set(`sync_outbox:${A}`, entries);
    await flushOutbox();
    expect(sent).toHaveLength(1);
    expect(store.get(`sync_outbox:${A}`)).toEqual(entries);
    expect(get(syncStatus)).toBe('本机修改已保留，等待同步');
  });
});

