// Running the outbox: one request per entry, each answer applied and its entry settled before the
// next is sent.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_PARAMS } from '../../../src/engine';
import { clearSyncStatus, createOutbox, flushOutbox, setToken, syncStatus } from '../../../src/sync';
import type { MemoryStore } from '../memory-store';
import { freshDevice } from './device';
import { fakeFetch, okAnswer } from './fake-fetch';
import { A, DAY, billing } from './fixtures';

let store: MemoryStore;

beforeEach(() => {
  store = freshDevice({ data_owner_uid: A });
  setToken('t');
  clearSyncStatus();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('sending', () => {
  test('a send that throws counts as a failure and leaves the outbox as it was', async () => {
    fakeFetch(okAnswer({ id: 5 }));
    const outbox = createOutbox(A);
    outbox.put('wish-create:c1', { name: 'x', price: 1, clientId: 'c1' });
    const set = vi.spyOn(store, 'set').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    await flushOutbox();
    set.mockRestore();
    expect(outbox.entries().map((e) => e.key)).toEqual(['wish-create:c1']);
  });

  test('an update of a wish whose service id is unknown fails without a request or status', async () => {
    const sent = fakeFetch(okAnswer());
    createOutbox(A).put('wish-update:c9', { id: 'c9', patch: { done: true } });
    await flushOutbox();
    expect(sent).toEqual([]);
    expect(get(syncStatus)).toBe('');
    expect(createOutbox(A).entries().map((e) => e.key)).toEqual(['wish-update:c9']);
    store.set(`wish_ids:${A}`, { c9: 31 });
    await flushOutbox();
    expect(sent.map((r) => [r.method, r.url.replace(/^.*\/api/, '/api'), r.body])).toEqual([
      ['PUT', '/api/wishes/31', '{"done":true}'],
    ]);
    expect(createOutbox(A).entries()).toEqual([]);
  });
});

describe('a run', () => {
  test('reads the outbox once, and once more for each accepted entry, which it rebases and removes', async () => {
    const sent = fakeFetch(okAnswer(null, { revision: 'r2', applied: true }));
    const outbox = createOutbox(A);
    outbox.put('settings', { settings: DEFAULT_PARAMS });
    outbox.put(`work:${DAY}`, { date: DAY, minutes: 5, billing, modifiedAt: 1, baseRevision: 'none' });
    const text = vi.spyOn(store, 'text');
    const read = vi.spyOn(store, 'get');
    await flushOutbox();
    const reads = [...text.mock.calls, ...read.mock.calls].filter(([key]) => key === `sync_outbox:${A}`).length;
    expect(sent).toHaveLength(2);
    expect(reads).toBe(3);
    expect(outbox.entries()).toEqual([]);
    expect(store.get(`settings_revision:${A}`)).toBe('r2');
    expect(get(syncStatus)).toBe('已按最新修改同步');
  });
});
