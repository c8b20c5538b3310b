import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_PARAMS, type SalaryParams, type WorkLogEntry } from '../../../src/engine';
import { createStorageService } from '../../../src/store/storage';
import type { KeyValueStore } from '../../../src/store/local-store';
import { createMemoryStore, type MemoryStore } from '../memory-store';

// Monday 10 March 2025, 10:30 local time: a working day under the default schedule.
const NOW = new Date(2025, 2, 10, 10, 30);
const TODAY = new Date(2025, 2, 10, 12, 0);
const YESTERDAY = new Date(2025, 2, 9, 12, 0);
const LAST_FRIDAY = new Date(2025, 2, 7, 12, 0);
const TOMORROW = new Date(2025, 2, 11, 12, 0);

function params(changes: Partial<SalaryParams> & Record<string, unknown> = {}): SalaryParams {
  return { ...structuredClone(DEFAULT_PARAMS as SalaryParams), ...changes };
}

// 21750 a month over 21.75 paid days of 8 hours: 125 an hour, 187.5 overtime on a working day.
const PAID = params({ monthlySalary: 21750 });

let store: MemoryStore;
let service: ReturnType<typeof createStorageService>;

function setup(initial: Record<string, unknown> = {}) {
  store = createMemoryStore(initial);
  service = createStorageService(store);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  setup();
});
afterEach(() => {
  vi.useRealTimers();
});

function storedLog(): Record<string, WorkLogEntry> {
  return store.get('work_log') as Record<string, WorkLogEntry>;
}

describe('getParams', () => {
  it('gives the defaults and writes nothing when nothing is stored', () => {
    expect(service.getParams()).toEqual(DEFAULT_PARAMS);
    expect(store.writes).toEqual([]);
  });

  it.each([['a text', '"x"'], ['a number', '5'], ['a boolean', 'true'], ['text that is not JSON', '{oops']])(
    'gives the defaults for %s and writes nothing',
    (_name, raw) => {
      store.texts.set('salary_params', raw);
      expect(service.getParams()).toEqual(DEFAULT_PARAMS);
      expect(store.writes).toEqual([]);
    },
  );

  it('repairs one damaged field, keeps the stored value as the recovery copy once, and leaves the stored value alone', () => {
    const damaged = { ...PAID, payDay: 40 };
    setup({ salary_params: damaged });
    expect(service.getParams()).toEqual({ ...PAID, payDay: 15 });
    expect(store.get('salary_params_recovery_backup')).toEqual(damaged);
    expect(store.get('salary_params')).toEqual(damaged);

    store.writes.length = 0;
    service.getParams();
    expect(store.writes).toEqual([]);

    store.set('salary_params', { ...PAID, gender: 'x' });
    service.getParams();
    expect(store.get('salary_params_recovery_backup')).toEqual(damaged);
  });

  it.each<[string, boolean, unknown]>([
    ['a record lacking some fields', false, { monthlySalary: 8000, payDay: 10 }],
    ['a sound record in another member order', false, Object.fromEntries(Object.entries(PAID).reverse())],
    ['sound rest dates', false, { ...PAID, restDates: ['2025-03-01'] }],
    ['times refused alone but sound together', false, { ...PAID, workStart: '20:00', workEnd: '22:00' }],
    ['an empty list', false, []],
    ['a member that is not a field', true, { ...PAID, theme: 'dark' }],
    ['a number stored as text', true, { ...PAID, monthlySalary: '8000' }],
    ['a null field', true, { ...PAID, hasLunch: null }],
    ['rest dates that are not a list', true, { ...PAID, restDates: null }],
    ['rest dates with a bad item', true, { ...PAID, restDates: ['2025-03-01', '2025-02-30'] }],
    ['extra income with a bad item', true, { ...PAID, extraIncome: [{ id: '1', amount: -1, note: '', date: '2025-03-01' }] }],
    ['a non-empty list', true, [1]],
  ])('for %s keeps a recovery copy: %s', (_name, copied, stored) => {
    setup({ salary_params: stored });
    service.getParams();
    expect(store.get('salary_params_recovery_backup')).toEqual(copied ? stored : null);
  });

  it('gives the repaired settings when storage refuses the recovery copy, and tells who asked', () => {
    const damaged = { ...PAID, payDay: 'abc' };
    const refused = vi.fn();
    store = createMemoryStore({ salary_params: damaged });
    store.failKey = 'salary_params_recovery_backup';
    service = createStorageService(store, { onRefusedRecoveryCopy: refused });
    expect(service.getParams()).toEqual({ ...PAID, payDay: 15 });
    expect(refused).toHaveBeenCalledTimes(1);
    expect(refused.mock.calls[0][0]).toBeInstanceOf(DOMException);
    expect(store.get('salary_params_recovery_backup')).toBeNull();
    // Without anyone to tell, the read still succeeds.
    expect(createStorageService(store).getParams()).toEqual({ ...PAID, payDay: 15 });
  });

  it.each([['false', false], ['0', 0], ['the empty text', '']])('replaces a recovery copy holding %s', (_name, empty) => {
    const damaged = { ...PAID, payDay: 0 };
    setup({ salary_params: damaged, salary_params_recovery_backup: empty });
    service.getParams();
    expect(store.get('salary_params_recovery_backup')).toEqual(damaged);
  });
});

describe('saveParams', () => {
  it.each<[string, Partial<SalaryParams>, boolean]>([
    ['fixed overtime pay of 0', { overtimeType: 'hour', overtimeHourly: 0 }, false],
    ['overtime at the day rate', { overtimeType: 'rate', overtimeHourly: 0 }, true],
    ['fixed overtime pay above 0', { overtimeType: 'hour', overtimeHourly: 40 }, true],
  ])('with overtime on and %s stores and gives isOvertime %s', (_name, changes, on) => {
    const saved = service.saveParams(params({ ...changes, isOvertime: true }));
    expect(saved.isOvertime).toBe(on);
    expect((store.get('salary_params') as SalaryParams).isOvertime).toBe(on);
    expect(Object.keys(saved)).toEqual(Object.keys(DEFAULT_PARAMS));
  });

  it('stores the record as given, members beyond the fields included', () => {
    const record = params({ restDates: ['2025-03-01'], monthlySalary: 9000, note: 'x' } as Partial<SalaryParams>);
    const saved = service.saveParams(record);
    expect(store.get('salary_params')).toEqual(record);
    expect(saved).toEqual(record);
    expect(saved).not.toBe(record);
  });

  /** Every object and list reachable from the value. */
  function objectsOf(value: unknown, found = new Set<object>()): Set<object> {
    if (typeof value === 'object' && value !== null && !found.has(value)) {
      found.add(value);
      for (const member of Object.values(value)) objectsOf(member, found);
    }
    return found;
  }

  it.each<[string, (store: MemoryStore) => KeyValueStore]>([
    ['read back from the store', (memory) => memory],
    ['copied when the store reads back nothing', (memory) => ({ ...memory, get: (key: string) => (key === 'salary_params' ? null : memory.get(key)) })],
  ])('gives what a later read finds, %s, sharing nothing with the caller', (_name, wrap) => {
    service = createStorageService(wrap(store));
    const extraIncome = Array.from({ length: 300 }, (_, i) => ({ id: String(i), amount: i, note: `第${i}笔`, date: '2024-05-01' }));
    const record = params({ extraIncome, restDates: ['2025-03-01'], note: { left: undefined, kept: -0 } } as Partial<SalaryParams>);
    const saved = service.saveParams(record);
    expect(saved).toStrictEqual(JSON.parse(JSON.stringify(record)));
    expect(saved).toStrictEqual(store.get('salary_params'));
    const theirs = objectsOf(record);
    expect([...objectsOf(saved)].filter((object) => theirs.has(object))).toEqual([]);
    extraIncome[0].amount = 7;
    extraIncome.push({ id: 'x', amount: 1, note: '', date: '2024-05-02' });
    expect(saved.extraIncome).toHaveLength(300);
    expect(saved.extraIncome[0].amount).toBe(0);
  });

  it('refuses an invalid record with a range error carrying the message and leaves the stored settings', () => {
    setup({ salary_params: PAID });
    let error: unknown;
    try {
      service.saveParams(params({ workStart: '18:00', workEnd: '09:00' }));
    } catch (caught) {
      error = caught;
    }
    expect(error).toBeInstanceOf(RangeError);
    expect((error as Error).message).toBe('下班时间须晚于上班时间，当前暂不支持跨夜班');
    expect(store.get('salary_params')).toEqual(PAID);
    expect(store.writes).toEqual([]);
  });

  it('lets a failing write reach the caller', () => {
    setup({ salary_params: PAID });
    store.failKey = 'salary_params';
    expect(() => service.saveParams(params({ payDay: 1 }))).toThrow(DOMException);
    expect(store.get('salary_params')).toEqual(PAID);
  });
});

describe('resetParams', () => {
  it('removes only the stored settings and gives a fresh copy of the defaults', () => {
    setup({ salary_params: PAID, salary_params_recovery_backup: { a: 1 }, work_log: {} });
    const defaults = service.resetParams();
    expect(defaults).toEqual(DEFAULT_PARAMS);
    defaults.extraIncome.push({ id: '1', amount: 1, note: '', date: '2025-03-01' });
    expect(DEFAULT_PARAMS.extraIncome).toEqual([]);
    expect(store.texts.has('salary_params')).toBe(false);
    expect([...store.texts.keys()].sort()).toEqual(['salary_params_recovery_backup', 'work_log']);
  });
});

describe('slacking state', () => {
  it.each([['absent', undefined], ['a list', '[true]'], ['a text', '"on"'], ['not JSON', 'on']])(
    'reads as off when %s',
    (_name, raw) => {
      if (raw !== undefined) store.texts.set('fishing_state', raw);
      expect(service.getFishingState()).toEqual({ isFishing: false, startAt: 0 });
    },
  );

  it('restarts the slacking time when switched on again and clears it when off', () => {
    expect(service.setFishing(true)).toEqual({ isFishing: true, startAt: NOW.getTime() });
    vi.setSystemTime(NOW.getTime() + 60_000);
    service.setFishing(true);
    expect(service.getFishingState()).toEqual({ isFishing: true, startAt: NOW.getTime() + 60_000 });
    expect(service.setFishing(false)).toEqual({ isFishing: false, startAt: 0 });
    expect(store.get('fishing_state')).toEqual({ isFishing: false, startAt: 0 });
  });
});

describe('work log reads', () => {
  it('gives an empty log for a value that is not an object and the entry of a date by its local key', () => {
    store.texts.set('work_log', '[1,2]');
    expect(service.getWorkLog()).toEqual({});
    expect(service.getWorkLogOfDate(TODAY)).toBeNull();
    const entry = { minutes: 30, updatedAt: 1 };
    store.set('work_log', { '2025-03-10': entry });
    expect(service.getWorkLogOfDate(new Date(2025, 2, 10, 23, 59))).toEqual(entry);
    expect(service.getWorkLogOfDate(new Date(2025, 2, 10, 0, 0))).toEqual(entry);
  });
});

describe('damaged days of the work log', () => {
  const sound = { minutes: 30, updatedAt: 1 };
  const damagedDays: [string, unknown][] = [
    ['null', null],
    ['a text', 'x'],
    ['a number', 5],
    ['a list', [1]],
    ['an object without minutes', { updatedAt: 1 }],
    ['more minutes than a day', { minutes: 6000, updatedAt: 1 }],
    [
      'a base rate of 1e308',
      { minutes: 480, updatedAt: 1, billing: { regularHourly: 1e308, overtimeHourly: 0, rest: false, dailyMinutes: 480, manual: true } },
    ],
    [
      'a full day of 1e308 minutes',
      { minutes: 480, updatedAt: 1, billing: { regularHourly: 40, overtimeHourly: 60, rest: false, dailyMinutes: 1e308, manual: false } },
    ],
  ];

  it.each(damagedDays)('%s is left out of the log and of its date, sound days stay', (_name, damaged) => {
    store.set('work_log', { '2025-03-09': sound, '2025-03-10': damaged, '2025-03-11': sound });
    expect(service.getWorkLog()).toEqual({ '2025-03-09': sound, '2025-03-11': sound });
    expect(service.getWorkLogOfDate(TODAY)).toBeNull();
  });

  it.each(damagedDays)('%s is replaced by a write of its date; other damaged days are kept as stored', (_name, damaged) => {
    store.set('work_log', { '2025-03-07': damaged, '2025-03-09': sound, '2025-03-10': damaged });
    const entry = service.setWorkLogOfDate(TODAY, 60, true);
    expect(entry.minutes).toBe(60);
    expect(entry.billing?.manual).toBe(false);
    expect(store.get('work_log')).toEqual({ '2025-03-07': damaged, '2025-03-09': sound, '2025-03-10': entry });
    const resumed = service.resumeAutomaticWork(NOW);
    expect(store.get('work_log')).toEqual({ '2025-03-07': damaged, '2025-03-09': sound, '2025-03-10': resumed });
  });
});

describe('setWorkLogOfDate', () => {
  beforeEach(() => {
    setup({ salary_params: PAID });
  });

  it("stores today's typed minutes with the current rates, manual last, in member order", () => {
    const entry = service.setWorkLogOfDate(TODAY, 95.5);
    expect(entry).toEqual({
      minutes: 96,
      updatedAt: NOW.getTime(),
      billing: { regularHourly: 125, overtimeHourly: 187.5, rest: false, dailyMinutes: 480, manual: true },
      modifiedAt: NOW.getTime(),
    });
    expect(Object.keys(entry)).toEqual(['minutes', 'updatedAt', 'billing', 'modifiedAt']);
    expect(Object.keys(entry.billing!)).toEqual(['regularHourly', 'overtimeHourly', 'rest', 'dailyMinutes', 'manual']);
    expect(storedLog()['2025-03-10']).toEqual(entry);
  });

  it('never lets an automatic sample replace a typed record', () => {
    const typed = service.setWorkLogOfDate(TODAY, 30);
    store.writes.length = 0;
    expect(service.setWorkLogOfDate(TODAY, 90, true)).toEqual(typed);
    expect(store.writes).toEqual([]);
  });

  it('lets a typed record replace an automatic sample and keeps its revision', () => {
    store.set('work_log', {
      '2025-03-10': {
        minutes: 60,
        updatedAt: 1,
        billing: { regularHourly: 125, overtimeHourly: 187.5, rest: false, dailyMinutes: 480, manual: false },
        revision: 'r5',
        modifiedAt: 1,
      },
    });
    const entry = service.setWorkLogOfDate(TODAY, 45);
    expect(entry.billing?.manual).toBe(true);
    expect(entry.revision).toBe('r5');
    expect(Object.keys(entry)).toEqual(['minutes', 'updatedAt', 'billing', 'revision', 'modifiedAt']);
    expect(storedLog()['2025-03-10']).toEqual(entry);
  });

  it('writes nothing for the same minutes, kind and rates, and keeps the first modification time', () => {
    const first = service.setWorkLogOfDate(TODAY, 30);
    vi.setSystemTime(NOW.getTime() + 5_000);
    store.writes.length = 0;
    const second = service.setWorkLogOfDate(TODAY, 30);
    expect(second).toEqual(first);
    expect(second.modifiedAt).toBe(NOW.getTime());
    expect(store.writes).toEqual([]);

    // New rates derived from the settings are a change.
    store.set('salary_params', params({ monthlySalary: 43500 }));
    const repriced = service.setWorkLogOfDate(TODAY, 30);
    expect(repriced.billing?.regularHourly).toBe(250);
    expect(repriced.modifiedAt).toBe(NOW.getTime() + 5_000);
  });

  it('lets an automatic sample replace an automatic sample and writes nothing when it is unchanged', () => {
    service.setWorkLogOfDate(TODAY, 60, true);
    expect(service.setWorkLogOfDate(TODAY, 61, true).minutes).toBe(61);
    store.writes.length = 0;
    service.setWorkLogOfDate(TODAY, 61, true);
    expect(store.writes).toEqual([]);
    // The same minutes typed are a change of kind.
    expect(service.setWorkLogOfDate(TODAY, 61).billing?.manual).toBe(true);
    expect(store.writes).toEqual(['work_log']);
  });

  it('keeps the rates of a past day recorded under other settings, with manual in its place', () => {
    const oldBilling = { regularHourly: 50, manual: false, overtimeHourly: 75, rest: false, dailyMinutes: 420 };
    store.set('work_log', { '2025-03-09': { minutes: 400, updatedAt: 1, billing: oldBilling } });
    const entry = service.setWorkLogOfDate(YESTERDAY, 300);
    expect(entry.billing).toEqual({ ...oldBilling, manual: true });
    expect(Object.keys(entry.billing!)).toEqual(Object.keys(oldBilling));
    expect(storedLog()['2025-03-09'].billing).toEqual({ ...oldBilling, manual: true });
  });

  it('prices a past day without an entry, and a later day, with the current settings for that date', () => {
    // 9 March 2025 is a Sunday: a rest day at the weekend multiplier.
    expect(service.setWorkLogOfDate(YESTERDAY, 120).billing).toEqual({
      regularHourly: 125,
      overtimeHourly: 250,
      rest: true,
      dailyMinutes: 480,
      manual: true,
    });
    expect(service.setWorkLogOfDate(LAST_FRIDAY, 480).billing?.rest).toBe(false);
    const future = { minutes: 10, updatedAt: 1, billing: { regularHourly: 1, overtimeHourly: 1, rest: true, dailyMinutes: 1 } };
    store.set('work_log', { ...storedLog(), '2025-03-11': future });
    expect(service.setWorkLogOfDate(TOMORROW, 10).billing?.regularHourly).toBe(125);
    expect(Object.keys(storedLog())).toEqual(['2025-03-09', '2025-03-07', '2025-03-11']);
  });

  it("reprices today's entry whenever it is written", () => {
    const stale = { minutes: 10, updatedAt: 1, billing: { regularHourly: 1, overtimeHourly: 1, rest: false, dailyMinutes: 1, manual: true } };
    store.set('work_log', { '2025-03-10': stale });
    expect(service.setWorkLogOfDate(TODAY, 10).billing?.regularHourly).toBe(125);
  });

  it('replaces a stored work log that is not an object as a whole', () => {
    store.texts.set('work_log', '"broken"');
    service.setWorkLogOfDate(TODAY, 5);
    expect(Object.keys(storedLog())).toEqual(['2025-03-10']);
  });

  it('does not alter the entry it replaces', () => {
    const old = { minutes: 1, updatedAt: 1, billing: { regularHourly: 1, overtimeHourly: 1, rest: false, dailyMinutes: 1, manual: false } };
    store.set('work_log', { '2025-03-09': old });
    const before = service.getWorkLogOfDate(YESTERDAY)!;
    service.setWorkLogOfDate(YESTERDAY, 2);
    expect(before.billing?.manual).toBe(false);
  });

  it('lets a failing write reach the caller and keeps the stored log', () => {
    service.setWorkLogOfDate(TODAY, 5);
    store.failKey = 'work_log';
    expect(() => service.setWorkLogOfDate(TODAY, 6)).toThrow();
    expect(storedLog()['2025-03-10'].minutes).toBe(5);
  });
});

describe('resumeAutomaticWork', () => {
  beforeEach(() => {
    setup({ salary_params: PAID });
  });

  it('stores an automatic entry from the clock and writes no history for a day without an entry', () => {
    const entry = service.resumeAutomaticWork(NOW);
    expect(entry).toEqual({
      minutes: 90,
      updatedAt: NOW.getTime(),
      billing: { regularHourly: 125, overtimeHourly: 187.5, rest: false, dailyMinutes: 480, manual: false },
      modifiedAt: NOW.getTime(),
    });
    expect(storedLog()['2025-03-10']).toEqual(entry);
    expect(store.texts.has('manual_work_history')).toBe(false);
  });

  it('keeps the typed record in the history and carries its revision to the automatic entry', () => {
    store.set('manual_work_history', { '2025-03-01': { minutes: 1 } });
    const typed = { ...service.setWorkLogOfDate(TODAY, 300), revision: 7 };
    store.set('work_log', { '2025-03-10': typed });
    const entry = service.resumeAutomaticWork();
    expect(store.get('manual_work_history')).toEqual({ '2025-03-01': { minutes: 1 }, '2025-03-10': typed });
    expect(entry.revision).toBe(7);
    expect(entry.billing?.manual).toBe(false);
    expect(entry.minutes).toBe(90);
    expect(Object.keys(entry)).toEqual(['minutes', 'updatedAt', 'billing', 'revision', 'modifiedAt']);
  });

  it('counts only up to the slacking start while slacking', () => {
    store.set('fishing_state', { isFishing: true, startAt: new Date(2025, 2, 10, 10, 0).getTime() });
    expect(service.resumeAutomaticWork(NOW).minutes).toBe(60);
  });

  it('stores the work log even when nothing changed', () => {
    service.resumeAutomaticWork(NOW);
    store.writes.length = 0;
    service.resumeAutomaticWork(NOW);
    expect(store.writes).toEqual(['manual_work_history', 'work_log']);
  });
});
