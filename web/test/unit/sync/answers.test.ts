// @vitest-environment jsdom
// The service's answers are checked before they replace a local record: an answer that is not
// what its entry needs counts as a failed send of the run.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_PARAMS } from '../../../src/engine';
import { params, wishlist, workLog } from '../../../src/store';
import { clearSyncStatus, createOutbox, flushOutbox, setToken, syncStatus } from '../../../src/sync';
import { published } from '../../published';
import type { MemoryStore } from '../memory-store';
import { freshDevice } from './device';
import { fakeFetch, okAnswer } from './fake-fetch';
import { A, DAY, billing, localSettings, localDay, localWishes } from './fixtures';

let store: MemoryStore;

beforeEach(() => {
  store = freshDevice({ data_owner_uid: A, salary_params: localSettings, work_log: { [DAY]: localDay }, wishlist: localWishes });
  setToken('t');
  clearSyncStatus();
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
    const outbox = createOutbox(A);
    const entry = outbox.put(made.key, made.payload);
    outbox.put('wish-delete:31', { id: 31 });
    const shown = [params, workLog, wishlist].map((store) => published<unknown>(store));

    await flushOutbox();
    for (const store of shown) store.stop();

    expect(sent).toHaveLength(1);
    expect(get(syncStatus)).toBe('本机修改已保留，等待同步');
    expect(outbox.entries().map((e) => e.key)).toEqual([entry.key, 'wish-delete:31']);
    expect(store.get('salary_params')).toEqual(localSettings);
    expect(store.get('work_log')).toEqual({ [DAY]: localDay });
    expect(store.get('wishlist')).toEqual(localWishes);
    expect(store.get(`wish_ids:${A}`)).toBeNull();
    expect(store.get(`settings_revision:${A}`)).toBeNull();
    // Nothing reached the screens either.
    expect(shown.map((store) => store.values)).toEqual([[], [], []]);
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
    createOutbox(A).put(made.key, made.payload);
    await flushOutbox();
    expect(createOutbox(A).entries()).toEqual([]);
    expect(get(syncStatus)).toBe('已按最新修改同步');
    expect(store.get(key)).toEqual(expected);
  });
});

