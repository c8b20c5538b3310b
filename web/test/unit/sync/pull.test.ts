// The change guard and the pull after a session check: it takes only records it can read.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { DEFAULT_PARAMS } from '../../../src/engine';
import { clearSyncStatus, createChangeGuard, pullAfterSessionCheck, readJson, setToken } from '../../../src/sync';
import type { MemoryStore } from '../memory-store';
import { freshDevice } from './device';
import { okAnswer, type Answer } from './fake-fetch';
import { A, DAY, billing, localSettings, localDay, localWishes } from './fixtures';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('change guard', () => {
  test('ignores the days revisions and modification times, sees every other change', () => {
    const store = freshDevice({ data_owner_uid: A, work_log: { [DAY]: { minutes: 1, updatedAt: 1, modifiedAt: 1 } } });
    const guard = createChangeGuard();
    store.set('work_log', { [DAY]: { minutes: 1, updatedAt: 1, modifiedAt: 99, revision: 3 } });
    expect(guard.unchanged()).toBe(true);
    const changes: [string, unknown][] = [
      ['work_log', { [DAY]: { minutes: 2, updatedAt: 1 } }],
      ['salary_params', DEFAULT_PARAMS],
      ['wishlist', []],
      ['data_owner_uid', '2'],
    ];
    for (const [key, value] of changes) {
      const g = createChangeGuard();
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

describe('readJson', () => {
  test.each([
    ['absent', null, 'fb'],
    ['empty', '', 'fb'],
    ['not JSON', '{oops', 'fb'],
    ['JSON', '{"a":1}', { a: 1 }],
  ])('%s', (_name, text, expected) => {
    const store = freshDevice();
    if (text !== null) store.texts.set('wish_ids:u1', text);
    expect(readJson('wish_ids:u1', 'fb')).toEqual(expected);
  });
});

describe('the pull takes only records it can read', () => {
  let store: MemoryStore;
  beforeEach(() => {
    store = freshDevice({ data_owner_uid: A, salary_params: localSettings, work_log: { [DAY]: localDay }, wishlist: localWishes });
    setToken('t');
    clearSyncStatus();
  });

  // The outbox is empty, so the pull's requests are: settings, work log, wishes.
  function answersOfPull(settings: Answer, workLog: Answer, wishes: Answer) {
    const byPath: Record<string, Answer> = { '/api/settings': settings, '/api/work-log': workLog, '/api/wishes': wishes };
    vi.stubGlobal('fetch', (url: string) => {
      const answer = byPath[new URL(url).pathname] as { status: number; body: string };
      return Promise.resolve(new Response(answer.body, { status: answer.status }));
    });
  }
  const thisMonthDay = () => {
    const now = new Date();
    return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-01`;
  };

  test.each<[string, unknown]>([
    ['a text', 'garbage'],
    ['a list', [DEFAULT_PARAMS]],
    ['a damaged record', { ...DEFAULT_PARAMS, payDay: 40 }],
  ])('settings that are %s leave the local settings and their revision', async (_name, data) => {
    answersOfPull(okAnswer(data, { revision: 'r9' }), okAnswer({}), okAnswer([]));
    expect(await pullAfterSessionCheck(A)).toEqual({ ok: false });
    expect(store.get('salary_params')).toEqual(localSettings);
    expect(store.get(`settings_revision:${A}`)).toBeNull();
    expect(store.get('wishlist')).toEqual([]);
  });

  test('a work log that is not an object leaves the local log, and nothing of it is sent', async () => {
    const today = thisMonthDay();
    store.set('work_log', { [today]: localDay });
    answersOfPull(okAnswer(null), okAnswer('garbage'), okAnswer(localWishes));
    expect(await pullAfterSessionCheck(A)).toEqual({ ok: false });
    expect(store.get('work_log')).toEqual({ [today]: localDay });
    expect(store.get(`sync_outbox:${A}`)).toBeNull();
  });

  test('unreadable days keep the local day of their date and are not sent; readable ones are taken', async () => {
    const today = thisMonthDay();
    const other = `${today.slice(0, 8)}02`;
    store.set('work_log', { [today]: localDay, [other]: localDay });
    const cloudDay = { minutes: 60, updatedAt: 9, billing, revision: 4, modifiedAt: 9 };
    const cloud = {
      [today]: { minutes: 60, updatedAt: 9, billing: { ...billing, regularHourly: 1e308 }, revision: 3, modifiedAt: 9 },
      [other]: cloudDay,
      'not-a-date': cloudDay,
    };
    answersOfPull(okAnswer(null), okAnswer(cloud), okAnswer([]));
    expect(await pullAfterSessionCheck(A)).toEqual({ ok: false });
    expect(store.get('work_log')).toEqual({ [today]: localDay, [other]: cloudDay });
    expect(store.get(`sync_outbox:${A}`)).toBeNull();
  });

  test.each<[string, unknown]>([
    ['a text', 'garbage'],
    ['an object', { 0: localWishes[0] }],
    ['a list with an item that is not a wish', [...localWishes, null]],
    ['a list with a wish whose id is an object', [{ id: {}, name: 'x', price: 1, done: false }]],
    ['a list with a wish whose price is text', [{ id: 5, name: 'x', price: '1', done: false }]],
    ['a list with a wish whose price is below 0', [{ id: 5, name: 'x', price: -1, done: false }]],
    ['a list with a wish without its done flag', [{ id: 5, name: 'x', price: 1 }]],
    // A name the wish screen refuses when it is typed is refused from the service too.
    ['a list with a wish of an empty name', [{ id: 5, name: '', price: 1, done: false }]],
    ['a list with a wish named by white space only', [{ id: 5, name: ' \u3000\u0085', price: 1, done: false }]],
    ['a list with a wish of a 201-unit name', [{ id: 5, name: '书'.repeat(201), price: 1, done: false }]],
  ])('a wish list that is %s leaves the local list whole', async (_name, data) => {
    answersOfPull(okAnswer(null), okAnswer({}), okAnswer(data));
    expect(await pullAfterSessionCheck(A)).toEqual({ ok: false });
    expect(store.get('wishlist')).toEqual(localWishes);
  });

  test('sound answers are merged', async () => {
    const wishes = [
      { id: 5, name: '伞', price: 80, done: true },
      { id: 6, name: '书'.repeat(200), price: 0, done: false },
    ];
    answersOfPull(okAnswer({ monthlySalary: 7000 }), okAnswer({}), okAnswer(wishes));
    store.set('work_log', {});
    expect(await pullAfterSessionCheck(A)).toEqual({ ok: true });
    expect(store.get('salary_params')).toEqual({ monthlySalary: 7000 });
    expect(store.get('wishlist')).toEqual(wishes);
  });
});
