// @vitest-environment jsdom
// What reaches the device from outside (the service's answers, pulled records, stored outbox
// entries) is checked before it replaces a local record or holds back the outbox.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_PARAMS } from '../../../src/engine';
import { localStore } from '../../../src/store';
import {
  authState,
  authTip,
  checkAuth,
  clearSyncStatus,
  createOutbox,
  flushOutbox,
  pullAfterSessionCheck,
  sendOutboxEntry,
  setToken,
  syncStatus,
  userLabel,
} from '../../../src/sync';
import { fakeFetch, okAnswer, type Answer } from './fake-fetch';

const A = '10001';
const DAY = '2026-03-02';
const billing = { regularHourly: 40, overtimeHourly: 60, rest: false, dailyMinutes: 480, manual: true };
const localSettings = { ...DEFAULT_PARAMS, monthlySalary: 9000 };
const localDay = { minutes: 300, updatedAt: 5, billing, modifiedAt: 5 };
const localWishes = [{ id: 'c1', name: '书', price: 30, done: false }];

beforeEach(() => {
  localStorage.clear();
  clearSyncStatus();
  localStore.set('data_owner_uid', A);
  setToken('t');
  localStore.set('salary_params', localSettings);
  localStore.set('work_log', { [DAY]: localDay });
  localStore.set('wishlist', localWishes);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

const overflowing = (over: Record<string, unknown>) => ({ minutes: 480, billing: { ...billing, ...over } });

describe('an answer that is not what its entry needs counts as a failed send', () => {
  const settingsEntry = { key: 'settings', payload: { settings: localSettings } };
  const dayEntry = { key: `work:${DAY}`, payload: { date: DAY, minutes: 300, billing, modifiedAt: 5, baseRevision: 'none' } };
  const wishEntry = { key: 'wish-create:c1', payload: { name: '书', price: 30, clientId: 'c1' } };
  test.each<[string, { key: string; payload: unknown }, Record<string, unknown>]>([
    ['kept settings that are a text', settingsEntry, { data: 'garbage', applied: false, revision: 9 }],
    ['kept settings that are a list', settingsEntry, { data: [1, 2], applied: false, revision: 9 }],
    ['kept settings that are a number', settingsEntry, { data: 5, applied: false }],
    ['kept settings without a settings field', settingsEntry, { data: { theme: 'dark' }, applied: false }],
    ['kept settings with a damaged field', settingsEntry, { data: { ...DEFAULT_PARAMS, monthlySalary: -1 }, applied: false }],
    ['kept settings with a reversed working day', settingsEntry, { data: { workStart: '18:00', workEnd: '09:00' }, applied: false }],
    ['a kept day of text minutes and billing', dayEntry, { data: { minutes: 'many', billing: 'x' }, applied: false, revision: 3 }],
    ['a kept day of more minutes than a day has', dayEntry, { data: { minutes: 1441 }, applied: false }],
    ['a kept day whose base rate overflows', dayEntry, { data: overflowing({ regularHourly: 1e308 }), applied: false }],
    ['a kept day whose overtime rate overflows', dayEntry, { data: overflowing({ overtimeHourly: 1e308 }), applied: false }],
    ['a kept day whose full day is endless', dayEntry, { data: overflowing({ dailyMinutes: 1e308 }), applied: false }],
    ['a kept day without a rest flag', dayEntry, { data: overflowing({ rest: undefined }), applied: false }],
    ['a kept day that is a text', dayEntry, { data: 'x', applied: false }],
    ['a new wish id that is an object', wishEntry, { data: { id: { n: 1 } } }],
    ['a new wish id that is a list', wishEntry, { data: { id: [7] } }],
    ['a new wish id that is empty text', wishEntry, { data: { id: '' } }],
    ['a new wish id that is a boolean', wishEntry, { data: { id: true } }],
    ['a new wish answered with a text', wishEntry, { data: 'created' }],
  ])('%s', async (_name, made, envelope) => {
    const sent = fakeFetch(okAnswer(undefined, envelope));
    const outbox = createOutbox(localStore, A);
    const entry = outbox.put(made.key, made.payload);
    outbox.put('wish-delete:31', { id: 31 });
    const events: Event[] = [];
    const listen = (e: Event) => events.push(e);
    window.addEventListener('veltrim:cloud-state', listen);

    await flushOutbox();
    window.removeEventListener('veltrim:cloud-state', listen);

    expect(sent).toHaveLength(1);
    expect(get(syncStatus)).toBe('本机修改已保留，等待同步');
    expect(outbox.entries().map((e) => e.key)).toEqual([entry.key, 'wish-delete:31']);
    expect(localStore.get('salary_params')).toEqual(localSettings);
    expect(localStore.get('work_log')).toEqual({ [DAY]: localDay });
    expect(localStore.get('wishlist')).toEqual(localWishes);
    expect(localStore.get(`wish_ids:${A}`)).toBeNull();
    expect(localStore.get(`settings_revision:${A}`)).toBeNull();
    expect(events).toEqual([]);
  });

  test.each<[string, { key: string; payload: unknown }, Record<string, unknown>, string, unknown]>([
    [
      'kept settings of an earlier version, without the newer fields',
      settingsEntry,
      { data: { salaryType: 'monthly', monthlySalary: 12000, payDay: 10 }, applied: false },
      'salary_params',
      { salaryType: 'monthly', monthlySalary: 12000, payDay: 10 },
    ],
    [
      'kept settings at every limit',
      settingsEntry,
      { data: { ...DEFAULT_PARAMS, monthlySalary: 1e9, workStart: '00:00', workEnd: '00:01' }, applied: false },
      'salary_params',
      { ...DEFAULT_PARAMS, monthlySalary: 1e9, workStart: '00:00', workEnd: '00:01' },
    ],
    [
      'a kept day without rates',
      dayEntry,
      { data: { minutes: 1440 }, applied: false, revision: 3, modifiedAt: 7 },
      'work_log',
      { [DAY]: { updatedAt: 7, minutes: 1440, revision: 3, modifiedAt: 7 } },
    ],
    ['a new wish id that is text', wishEntry, { data: { id: 's-31' } }, 'wishlist', [{ ...localWishes[0], id: 's-31' }]],
    ['a new wish answered without an id', wishEntry, { data: {} }, 'wishlist', localWishes],
    ['kept settings that are empty', settingsEntry, { data: {}, applied: false }, 'salary_params', {}],
  ])('taken: %s', async (_name, made, envelope, key, expected) => {
    fakeFetch(okAnswer(undefined, envelope));
    const entry = createOutbox(localStore, A).put(made.key, made.payload);
    expect(await sendOutboxEntry(entry, A)).toBe(true);
    expect(get(syncStatus)).toBe('已按最新修改同步');
    expect(localStore.get(key)).toEqual(expected);
  });
});

describe('the pull takes only records it can read', () => {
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
    expect(localStore.get('salary_params')).toEqual(localSettings);
    expect(localStore.get(`settings_revision:${A}`)).toBeNull();
    expect(localStore.get('wishlist')).toEqual([]);
  });

  test('a work log that is not an object leaves the local log, and nothing of it is sent', async () => {
    const today = thisMonthDay();
    localStore.set('work_log', { [today]: localDay });
    answersOfPull(okAnswer(null), okAnswer('garbage'), okAnswer(localWishes));
    expect(await pullAfterSessionCheck(A)).toEqual({ ok: false });
    expect(localStore.get('work_log')).toEqual({ [today]: localDay });
    expect(localStore.get(`sync_outbox:${A}`)).toBeNull();
  });

  test('unreadable days keep the local day of their date and are not sent; readable ones are taken', async () => {
    const today = thisMonthDay();
    const other = `${today.slice(0, 8)}02`;
    localStore.set('work_log', { [today]: localDay, [other]: localDay });
    const cloudDay = { minutes: 60, updatedAt: 9, billing, revision: 4, modifiedAt: 9 };
    const cloud = {
      [today]: { minutes: 60, updatedAt: 9, billing: { ...billing, regularHourly: 1e308 }, revision: 3, modifiedAt: 9 },
      [other]: cloudDay,
      'not-a-date': cloudDay,
    };
    answersOfPull(okAnswer(null), okAnswer(cloud), okAnswer([]));
    expect(await pullAfterSessionCheck(A)).toEqual({ ok: false });
    expect(localStore.get('work_log')).toEqual({ [today]: localDay, [other]: cloudDay });
    expect(localStore.get(`sync_outbox:${A}`)).toBeNull();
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
    expect(localStore.get('wishlist')).toEqual(localWishes);
  });

  test('sound answers are merged', async () => {
    const wishes = [
      { id: 5, name: '伞', price: 80, done: true },
      { id: 6, name: '书'.repeat(200), price: 0, done: false },
    ];
    answersOfPull(okAnswer({ monthlySalary: 7000 }), okAnswer({}), okAnswer(wishes));
    localStore.set('work_log', {});
    expect(await pullAfterSessionCheck(A)).toEqual({ ok: true });
    expect(localStore.get('salary_params')).toEqual({ monthlySalary: 7000 });
    expect(localStore.get('wishlist')).toEqual(wishes);
  });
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
  ])('%s', async (_name, damaged) => {
    const sent = fakeFetch(okAnswer(null, { revision: 'r2' }));
    localStore.set(`sync_outbox:${A}`, [damaged, sound]);
    await flushOutbox();
    expect(sent.map((r) => [r.method, new URL(r.url).pathname])).toEqual([['PUT', '/api/settings']]);
    expect(localStore.get(`sync_outbox:${A}`)).toEqual([]);
    expect(get(syncStatus)).toBe('已按最新修改同步');
  });

  test('the outbox of the report: two unsendable items between null and a sound entry', async () => {
    const sent = fakeFetch(okAnswer(null, { revision: 'r2' }));
    localStore.set(`sync_outbox:${A}`, [null, { key: 5 }, { key: `work:${DAY}`, revision: 'x', payload: null }, sound]);
    await flushOutbox();
    expect(sent).toHaveLength(1);
    expect(localStore.get(`sync_outbox:${A}`)).toEqual([]);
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
    localStore.set(`sync_outbox:${A}`, entries);
    await flushOutbox();
    expect(sent).toHaveLength(1);
    expect(localStore.get(`sync_outbox:${A}`)).toEqual(entries);
    expect(get(syncStatus)).toBe('本机修改已保留，等待同步');
  });
});

describe('the session check takes only an account id that is one', () => {
  test.each<[string, unknown]>([
    ['an object', { n: 1 }],
    ['a list', [1]],
    ['empty text', ''],
    ['a boolean', true],
    ['missing', undefined],
  ])('an id that is %s: the owner and the records stay, the tip shows', async (_name, id) => {
    const sent = fakeFetch(okAnswer({ id, nickname: '小明', avatar_url: '' }));
    await checkAuth();
    expect(sent).toHaveLength(1);
    expect(localStore.get('data_owner_uid')).toBe(A);
    expect(localStore.get('salary_params')).toEqual(localSettings);
    expect(localStore.get('account_archive:[object Object]')).toBeNull();
    expect(Object.keys({ ...localStorage }).filter((k) => k.startsWith('account_archive:'))).toEqual([]);
    expect(get(authState)).toBe('signed-in');
    expect(get(authTip)).toBe('当前无法连接云端，本机数据仍可使用');
  });

  test('an id that is a number names the account', async () => {
    fakeFetch(okAnswer({ id: 10001, nickname: '小明', avatar_url: '' }), okAnswer(null), okAnswer({}), okAnswer([]));
    await checkAuth();
    expect(localStore.get('data_owner_uid')).toBe(A);
    expect(get(userLabel)).toBe('小明');
    expect(get(authTip)).toBe('');
  });
});
