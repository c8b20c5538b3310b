// The store's operations for the sync layer: each checks what it is given by the store's rules,
// writes it and publishes it to the screens; what fails a rule, or a write storage refuses, throws
// with nothing written or published.
import { describe, expect, test } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_PARAMS } from '../../../src/engine';
import { params, startStore, wishlist, workLog, type SyncRecords } from '../../../src/store';
import { createMemoryStore, type MemoryStore } from '../memory-store';

const DAY = '2026-03-02';
const billing = { regularHourly: 40, overtimeHourly: 60, rest: false, dailyMinutes: 480, manual: true };
const localDay = { minutes: 300, updatedAt: 5, billing, modifiedAt: 5 };
const wish = { id: 5, name: '伞', price: 80, done: false };

/** The operations over a store holding the values, with the stores published from it first. */
function device(initial: Record<string, unknown> = {}): { store: MemoryStore; records: SyncRecords } {
  const store = createMemoryStore(initial);
  const { records } = startStore(store);
  store.writes.length = 0;
  return { store, records };
}

/** What the screens are shown. */
function shown(): unknown[] {
  return [get(params), get(workLog), get(wishlist)];
}

describe('what an operation writes and publishes', () => {
  test.each<[string, Record<string, unknown>, (r: SyncRecords) => unknown, string, unknown, unknown]>([
    [
      'the service settings, stored as given and shown repaired',
      {},
      (r) => r.replaceSettings({ monthlySalary: 7000, payDay: 3, note: 'x' }),
      'salary_params',
      { monthlySalary: 7000, payDay: 3, note: 'x' },
      { ...DEFAULT_PARAMS, monthlySalary: 7000, payDay: 3 },
    ],
    ['no service settings: removed, the defaults shown', { salary_params: { monthlySalary: 1 } }, (r) => r.replaceSettings(null), 'salary_params', null, DEFAULT_PARAMS],
    ['settings without members: kept so, the defaults shown', { salary_params: { monthlySalary: 1 } }, (r) => r.replaceSettings({}), 'salary_params', {}, DEFAULT_PARAMS],
    [
      'the service day, in its stored member order',
      { work_log: { [DAY]: localDay } },
      (r) => r.replaceDay(DAY, { minutes: 480, billing, note: 'x' }, { revision: 'r2', modifiedAt: 900 }),
      'work_log',
      { [DAY]: { updatedAt: 900, minutes: 480, billing, revision: 'r2', modifiedAt: 900 } },
      { [DAY]: { updatedAt: 900, minutes: 480, billing, revision: 'r2', modifiedAt: 900 } },
    ],
    [
      'a stamp: the revision given, the time left out',
      { work_log: { [DAY]: localDay, '2026-03-03': 'damaged' } },
      (r) => r.stampDay(DAY, { revision: 7 }),
      'work_log',
      { [DAY]: { ...localDay, revision: 7 }, '2026-03-03': 'damaged' },
      { [DAY]: { ...localDay, revision: 7 } },
    ],
    [
      'a stamp of a date without a day: the log as it was',
      { work_log: { [DAY]: localDay } },
      (r) => r.stampDay('2026-03-04', { revision: 7, modifiedAt: 9 }),
      'work_log',
      { [DAY]: localDay },
      { [DAY]: localDay },
    ],
    [
      'the month merged: readable service days over the local ones, the rest left out',
      { work_log: {} },
      (r) =>
        expect(
          r.mergeDays(
            { [DAY]: localDay, '2026-03-03': 'damaged' },
            { '2026-03-04': localDay, [DAY]: { minutes: 2000 }, 'not-a-date': localDay },
          ),
        ).toBe(2),
      'work_log',
      { [DAY]: localDay, '2026-03-03': 'damaged', '2026-03-04': localDay },
      { [DAY]: localDay, '2026-03-04': localDay },
    ],
    ['the service wish list', { wishlist: [{ id: 'c1', name: '书', price: 1, done: false }] }, (r) => r.replaceWishes([wish]), 'wishlist', [wish], [wish]],
  ])('%s', (_name, initial, act, key, written, published) => {
    const { store, records } = device(initial);
    act(records);
    expect(store.get(key)).toEqual(written);
    expect(store.writes[0]).toBe(key);
    const shownOf: Record<string, unknown> = { salary_params: get(params), work_log: get(workLog), wishlist: get(wishlist) };
    expect(shownOf[key]).toEqual(published);
  });
});

describe('what an operation refuses', () => {
  const REFUSALS: [string, (r: SyncRecords) => unknown, string][] = [
    ['settings that are a text', (r) => r.replaceSettings('garbage'), 'not a settings record'],
    ['settings that are a list', (r) => r.replaceSettings([DEFAULT_PARAMS]), 'not a settings record'],
    ['settings with a damaged field', (r) => r.replaceSettings({ ...DEFAULT_PARAMS, payDay: 40 }), '发薪日须为1到31日'],
    ['a day of more minutes than a day has', (r) => r.replaceDay(DAY, { minutes: 1441, billing }, { revision: 1 }), 'not a day record'],
    ['a day under a key that is not a date', (r) => r.replaceDay('2026-02-30', { minutes: 1, billing }, {}), 'not a day record'],
    ['a wish list with an item that is not a wish', (r) => r.replaceWishes([wish, null]), 'not a wish list'],
    ['a wish list with a name of white space only', (r) => r.replaceWishes([{ ...wish, name: ' \u3000' }]), 'not a wish list'],
    ['a wish id that is an object', (r) => r.giveWishServiceId('c1', { id: 1 }), 'not a wish id'],
  ];

  test.each(REFUSALS)('%s: nothing written, nothing published', (_name, act, message) => {
    const { store, records } = device({ salary_params: { monthlySalary: 1 }, work_log: { [DAY]: localDay }, wishlist: [{ ...wish, id: 'c1' }] });
    const before = shown();
    expect(() => act(records)).toThrow(new RangeError(message));
    expect(store.writes).toEqual([]);
    shown().forEach((value, i) => expect(value).toBe(before[i]));
  });

  test.each<[string, string, (r: SyncRecords) => unknown]>([
    ['the settings', 'salary_params', (r) => r.replaceSettings({ monthlySalary: 2 })],
    ['a day', 'work_log', (r) => r.replaceDay(DAY, { minutes: 60, billing }, { revision: 2 })],
    ['the merged month', 'work_log', (r) => r.mergeDays({}, { [DAY]: localDay })],
    ['the wish list', 'wishlist', (r) => r.replaceWishes([wish])],
    ['a wish id', 'wishlist', (r) => r.giveWishServiceId('c1', 31)],
  ])('a write of %s storage refuses throws as the storage does and publishes nothing', (_name, key, act) => {
    const { store, records } = device({ salary_params: { monthlySalary: 1 }, work_log: {}, wishlist: [{ ...wish, id: 'c1' }] });
    const before = shown();
    store.failKey = key;
    expect(() => act(records)).toThrow('quota exceeded');
    shown().forEach((value, i) => expect(value).toBe(before[i]));
  });
});
