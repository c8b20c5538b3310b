// The port the store gives the sync layer: the records as stored; the store's operations, each
// checking what it is given by the store's rules, writing it and publishing it to the screens
// (what fails a rule, or a write storage refuses, throws with nothing written or published); the
// owner switch's two halves; and beside it a storage typed by the sync layer's own keys.
import { describe, expect, test } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_PARAMS } from '../../../src/engine';
import { ACCOUNT_SCOPED_KEYS, params, startStore, wishlist, workLog, type StoredRecordName, type SyncRecords } from '../../../src/store';
import type { SyncStorage } from '../../../src/sync';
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

describe('the records as stored, and the owner switch', () => {
  const damaged = { monthlySalary: 7000, payDay: 99 };
  const seeded = {
    salary_params: damaged,
    work_log: { [DAY]: localDay, '2026-03-03': 'damaged' },
    wishlist: [wish, 'not a wish'],
    salary_params_recovery_backup: { payDay: 'x' },
    manual_work_history: { [DAY]: localDay },
  };

  test.each<[StoredRecordName, Record<string, unknown>, unknown]>([
    ['settings', seeded, damaged],
    ['workLog', seeded, seeded.work_log],
    ['wishes', seeded, seeded.wishlist],
    ['recovery', seeded, seeded.salary_params_recovery_backup],
    ['manualWorkHistory', seeded, seeded.manual_work_history],
    ['settings', {}, null],
    ['wishes', { wishlist: 'not a list' }, 'not a list'],
  ])('%s reads as stored, unrepaired and unfiltered, writing nothing', (name, initial, expected) => {
    const { store, records } = device(initial);
    expect(records.stored(name)).toEqual(expected);
    expect(store.writes).toEqual([]);
  });

  test('the current owner is handed over key by key in archive order, null where nothing is stored', () => {
    const { records } = device({ work_log: seeded.work_log, fishing_state: { isFishing: true, startAt: 3 }, theme_mode: 'dark' });
    const archive = records.handOver();
    expect(Object.keys(archive)).toEqual([...ACCOUNT_SCOPED_KEYS]);
    expect(archive).toEqual({
      salary_params: null,
      work_log: seeded.work_log,
      wishlist: null,
      fishing_state: { isFishing: true, startAt: 3 },
      salary_params_recovery_backup: null,
      manual_work_history: null,
    });
  });

  test('an archive is put back as it was, the owner committed after it, and its records shown', () => {
    const { store, records } = device({ salary_params: { monthlySalary: 1 }, theme_mode: 'dark' });
    const seen: unknown[] = [];
    records.putBack({ ...seeded, fishing_state: null }, () => seen.push(store.dump()));
    expect(seen).toEqual([{ ...seeded, theme_mode: 'dark' }]);
    expect(store.dump()).toEqual({ ...seeded, theme_mode: 'dark' });
    expect(shown()).toEqual([{ ...DEFAULT_PARAMS, monthlySalary: 7000 }, { [DAY]: localDay }, [wish]]);
  });

  test.each<[string, string | null, boolean]>([
    ['a record write', 'wishlist', false],
    ['the owner', null, true],
  ])('when storage refuses %s, the records stored before come back and stay shown', (_name, failKey, commitFails) => {
    const before = { salary_params: { monthlySalary: 1 }, work_log: { [DAY]: localDay } };
    const { store, records } = device(before);
    store.failKey = failKey;
    const commit = () => {
      if (commitFails) throw new DOMException('quota exceeded', 'QuotaExceededError');
    };
    expect(() => records.putBack(seeded, commit)).toThrow('quota exceeded');
    store.failKey = null;
    expect(store.dump()).toEqual({ ...before, theme_mode: 'light' });
    expect(shown()).toEqual([{ ...DEFAULT_PARAMS, monthlySalary: 1 }, { [DAY]: localDay }, []]);
  });
});

describe("the sync layer's storage", () => {
  test('takes the layer’s own keys, and by its type no key of the store', () => {
    const store = createMemoryStore({ work_log: { [DAY]: localDay } });
    const { storage } = startStore(store);
    const own: SyncStorage = storage;
    own.set('wish_ids:u1', { c1: 31 });
    own.setText('veltrim_token', 't');
    expect([own.get('wish_ids:u1'), own.text('veltrim_token'), own.get('data_owner_uid')]).toEqual([{ c1: 31 }, 't', null]);
    // Never run: each line is a compile error (the type check of the tests fails without it).
    const reachesRecords = (): void => {
      // @ts-expect-error the work log is the store's
      own.get('work_log');
      // @ts-expect-error the settings are the store's
      own.set('salary_params', {});
      // @ts-expect-error the theme is the store's
      own.remove('theme_mode');
      // @ts-expect-error the stores are read-only outside the store
      params.set(DEFAULT_PARAMS);
    };
    expect(typeof reachesRecords).toBe('function');
    expect(store.get('work_log')).toEqual({ [DAY]: localDay });
  });
});
