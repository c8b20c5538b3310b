// Applying an accepted answer to the local records: `latest` says that no newer change of the
// entry's key was queued while its request ran.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { DEFAULT_PARAMS } from '../../../src/engine';
import { applyAnswer, clearSyncStatus, createOutbox, flushOutbox, setToken } from '../../../src/sync';
import type { OutboxEntry } from '../../../src/sync';
import { freshDevice } from './device';
import { okAnswer } from './fake-fetch';
import { A, DAY, billing } from './fixtures';

beforeEach(() => {
  clearSyncStatus();
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function outboxWith(key: string, payload: unknown): OutboxEntry {
  return createOutbox(A).put(key, payload);
}

describe('applyAnswer', () => {
  test('settings kept newer at the service replace the local ones when no newer change is queued', () => {
    const store = freshDevice({ data_owner_uid: A, salary_params: { monthlySalary: 1 } });
    const entry = outboxWith('settings', { settings: { monthlySalary: 1 } });
    const replaced = applyAnswer(A, entry, { data: { monthlySalary: 2 }, error: null, revision: 5, applied: false }, true);
    expect(replaced).toBe(true);
    expect(store.get('salary_params')).toEqual({ monthlySalary: 2 });
    expect(store.get(`settings_revision:${A}`)).toBe(5);
  });

  test('no service settings removes the local ones', () => {
    const store = freshDevice({ data_owner_uid: A, salary_params: { monthlySalary: 1 } });
    const entry = outboxWith('settings', { settings: DEFAULT_PARAMS });
    expect(applyAnswer(A, entry, { data: null, error: null, applied: false }, true)).toBe(true);
    expect(store.get('salary_params')).toBeNull();
  });

  test.each([
    ['applied true', true, true],
    ['applied absent', undefined, true],
    ['newer change queued', false, false],
  ])('settings stay local: %s', (_name, applied, latest) => {
    const store = freshDevice({ data_owner_uid: A, salary_params: { monthlySalary: 1 } });
    const entry = outboxWith('settings', { settings: {} });
    const result = { data: { monthlySalary: 2 }, error: null, revision: 6, ...(applied === undefined ? {} : { applied }) };
    expect(applyAnswer(A, entry, result, latest)).toBe(false);
    expect(store.get('salary_params')).toEqual({ monthlySalary: 1 });
    expect(store.get(`settings_revision:${A}`)).toBe(6);
  });

  test('a day kept newer at the service becomes the service day', () => {
    const store = freshDevice({ data_owner_uid: A, work_log: { [DAY]: { minutes: 10, updatedAt: 1, modifiedAt: 1 } } });
    const entry = outboxWith(`work:${DAY}`, { date: DAY, minutes: 10 });
    const result = { data: { minutes: 480, billing }, error: null, revision: 'r2', modifiedAt: 900, applied: false };
    expect(applyAnswer(A, entry, result, true)).toBe(true);
    expect(JSON.stringify(store.get('work_log'))).toBe(
      JSON.stringify({ [DAY]: { updatedAt: 900, minutes: 480, billing, revision: 'r2', modifiedAt: 900 } }),
    );
  });

  test('an accepted day keeps its minutes and takes the revision, and the time only when latest', () => {
    const day = { minutes: 10, updatedAt: 1, billing, modifiedAt: 1 };
    const latest = freshDevice({ data_owner_uid: A, work_log: { [DAY]: day }, [`work_conflicts:${A}`]: [DAY, '2026-03-01'] });
    const entry = outboxWith(`work:${DAY}`, { date: DAY, minutes: 10 });
    expect(applyAnswer(A, entry, { data: null, error: null, revision: 7, modifiedAt: 50, applied: true }, true)).toBe(false);
    expect(latest.get('work_log')).toEqual({ [DAY]: { ...day, revision: 7, modifiedAt: 50 } });
    expect(latest.get(`work_conflicts:${A}`)).toEqual(['2026-03-01']);

    const stale = freshDevice({ data_owner_uid: A, work_log: { [DAY]: day } });
    const old = outboxWith(`work:${DAY}`, { date: DAY, minutes: 10 });
    const answer = { data: { minutes: 480, billing }, error: null, revision: 8, modifiedAt: 60, applied: false };
    expect(applyAnswer(A, old, answer, false)).toBe(false);
    expect(stale.get('work_log')).toEqual({ [DAY]: { ...day, revision: 8 } });
    expect(stale.get(`work_conflicts:${A}`)).toEqual([]);
  });
});

describe('an answer of a run', () => {
  test('another owner took the device over while the request ran: nothing is written', async () => {
    const store = freshDevice({ data_owner_uid: A, salary_params: { monthlySalary: 1 } });
    setToken('t');
    const entry = outboxWith('settings', { settings: DEFAULT_PARAMS });
    let writesAtSwitch = 0;
    vi.stubGlobal('fetch', () => {
      store.set('data_owner_uid', '999');
      writesAtSwitch = store.writes.length;
      return Promise.resolve(new Response(okAnswer({ monthlySalary: 2 }, { revision: 1, applied: false }).body));
    });
    await flushOutbox();
    expect(store.writes.slice(writesAtSwitch)).toEqual([]);
    expect(store.get('salary_params')).toEqual({ monthlySalary: 1 });
    expect(store.get(`sync_outbox:${A}`)).toEqual([entry]);
  });

  test('a newer change queued while the request ran keeps the local settings; the revision is kept', async () => {
    const store = freshDevice({ data_owner_uid: A, salary_params: { monthlySalary: 1 } });
    setToken('t');
    outboxWith('settings', { settings: DEFAULT_PARAMS });
    vi.stubGlobal('fetch', () => {
      createOutbox(A).put('settings', { settings: { ...DEFAULT_PARAMS, monthlySalary: 3 } });
      return Promise.resolve(new Response(okAnswer({ monthlySalary: 2 }, { revision: 6, applied: false }).body));
    });
    await flushOutbox();
    expect(store.get('salary_params')).toEqual({ monthlySalary: 1 });
    expect(store.get(`settings_revision:${A}`)).toBe(6);
    expect(createOutbox(A).entries().map((e) => e.payload)).toEqual([
      { settings: { ...DEFAULT_PARAMS, monthlySalary: 3 }, baseRevision: 6 },
    ]);
  });
});
