import { describe, expect, it } from 'vitest';
import type { SalaryParams, Settings } from '../../../src/engine/settings';
import { computeDayProgressPrecise } from '../../../src/engine/progress';
import {
  buildWorkLogEntry,
  getBillableMinutes,
  getDaysUntilPayday,
  getMonthSummary,
  getMonthWorkStats,
  getRecordAmount,
} from '../../../src/engine/records';
import type { BillingSnapshot, WorkLog, WorkLogEntry } from '../../../src/engine/types';
import { settingsFromNothing, settingsOf } from '../settings-of';

const RATE = 57.47126436781609;
const FULL_DAY = 8 * RATE;

function settings(overrides: Partial<SalaryParams> = {}): Settings {
  return settingsOf({ monthlySalary: 10000, ...overrides });
}

function at(key: string, h = 12, m = 0): Date {
  const [y, mo, d] = key.split('-').map(Number);
  return new Date(y, mo - 1, d, h, m);
}

function entry(minutes: number, billing?: Partial<BillingSnapshot>): WorkLogEntry {
  if (!billing) return { minutes, updatedAt: 0 };
  return { minutes, updatedAt: 0, billing: { regularHourly: 50, overtimeHourly: 75, rest: false, dailyMinutes: 480, ...billing } };
}
const auto = (minutes: number, rest = false) => entry(minutes, { manual: false, rest });
const typed = (minutes: number, rest = false) => entry(minutes, { manual: true, rest });

describe('billed minutes and amount of an entry', () => {
  it.each<[string, WorkLogEntry, number, number]>([
    ['automatic short working day', auto(30), 480, 400],
    ['automatic empty working day', auto(0), 480, 400],
    ['automatic long working day', auto(540), 540, 475],
    ['typed short working day', typed(30), 30, 25],
    ['typed empty day', typed(0), 0, 0],
    ['automatic rest day', auto(120, true), 120, 150],
    ['typed rest day', typed(120, true), 120, 150],
    ['snapshot without manual', entry(30, {}), 30, 25],
    ['no snapshot', entry(60), 60, RATE],
  ])('%s', (_name, e, minutes, amount) => {
    expect(getBillableMinutes(e)).toBe(minutes);
    expect(getRecordAmount(settings(), at('2026-03-03'), e)).toEqual({ amount });
  });

  it.each<[string, Partial<SalaryParams>]>([
    ['in restDates', { restDates: ['2026-03-03'] }],
    ['before the join date', { joinDate: '2026-03-04' }],
  ])('prices a day %s at 0', (_name, overrides) => {
    expect(getRecordAmount(settings(overrides), at('2026-03-03'), typed(480))).toEqual({ amount: 0 });
  });

  it('prices no entry, and damaged entries, without failing', () => {
    expect(getRecordAmount(settings(), at('2026-03-03'), undefined)).toEqual({ amount: 0 });
    expect(getBillableMinutes(null)).toBe(0);
    const damaged = { minutes: '90', updatedAt: 0, billing: { manual: true, rest: false, dailyMinutes: 'x', regularHourly: -1, overtimeHourly: '60' } };
    expect(getRecordAmount(settings(), at('2026-03-03'), damaged as unknown as WorkLogEntry)).toEqual({ amount: 90 });
  });
});

describe('buildWorkLogEntry', () => {
  it.each<[string, string, BillingSnapshot]>([
    ['working day', '2026-03-04', { regularHourly: RATE, overtimeHourly: RATE * 1.5, rest: false, dailyMinutes: 480 }],
    ['rest day', '2026-03-08', { regularHourly: RATE, overtimeHourly: RATE * 2, rest: true, dailyMinutes: 480 }],
    ['statutory holiday', '2026-02-16', { regularHourly: RATE, overtimeHourly: RATE * 3, rest: true, dailyMinutes: 480 }],
    ['make-up working Sunday', '2026-01-04', { regularHourly: RATE, overtimeHourly: RATE * 1.5, rest: false, dailyMinutes: 480 }],
  ])('takes a fresh snapshot for a %s', (_name, key, billing) => {
    expect(buildWorkLogEntry(settings(), at(key), 480, undefined, 1234)).toStrictEqual({ minutes: 480, updatedAt: 1234, billing });
  });

  it.each<[unknown, number]>([
    [29.5, 30],
    [29.4, 29],
    [-3, 0],
    ['45', 45],
    ['abc', 0],
    [Number.NaN, 0],
  ])('stores %s minutes as %d', (minutes, stored) => {
    expect(buildWorkLogEntry(settings(), at('2026-03-04'), minutes as number, null, 1).minutes).toBe(stored);
  });

  it('keeps the rates of a past day re-typed after a change of pay; a fresh write takes the new ones', () => {
    const old = { ...buildWorkLogEntry(settings(), at('2026-03-03'), 480, undefined, 1), billing: { ...buildWorkLogEntry(settings(), at('2026-03-03'), 480, undefined, 1).billing!, manual: true } };
    const raised = settings({ monthlySalary: 20000 });
    const retyped = buildWorkLogEntry(raised, at('2026-03-03'), 300, old, 2);
    expect(retyped).toEqual({ minutes: 300, updatedAt: 2, billing: old.billing });
    expect(retyped.billing).not.toBe(old.billing);
    expect(buildWorkLogEntry(raised, at('2026-03-04'), 300, undefined, 3).billing!.regularHourly).toBe(RATE * 2);
    // A previous entry without a snapshot gets one of the current settings.
    expect(buildWorkLogEntry(raised, at('2026-03-03'), 300, entry(100), 4).billing!.regularHourly).toBe(RATE * 2);
  });

  it('stamps the current time by default', () => {
    const before = Date.now();
    const built = buildWorkLogEntry(settings(), at('2026-03-04'), 1);
    expect(built.updatedAt).toBeGreaterThanOrEqual(before);
    expect(built.updatedAt).toBeLessThanOrEqual(Date.now());
  });
});

describe('getDaysUntilPayday', () => {
  it.each<[unknown, string, number]>([
    [15, '2026-03-15', 0],
    [15, '2026-03-16', 30],
    [15, '2026-03-14', 1],
    [15, '2026-12-20', 26],
    [31, '2027-02-28', 0],
    [31, '2027-03-01', 30],
    [31, '2028-02-28', 1],
    [31, '2026-04-30', 0],
    [31, '2026-01-31', 0],
    [30, '2026-01-31', 28],
    [0, '2026-03-10', 5],
    [undefined, '2026-03-10', 5],
    ['abc', '2026-03-10', 5],
    [0.5, '2026-03-01', 0],
    [40, '2026-03-30', 1],
    [-4, '2026-03-02', 30],
    [10.9, '2026-03-09', 1],
    [1, '2026-10-31', 1],
    // New York's daylight-saving changes lie inside these spans.
    [15, '2026-03-01', 14],
    [5, '2026-10-31', 5],
  ])('pay day %s on %s: %d days', (payDay, key, days) => {
    expect(getDaysUntilPayday(payDay as number, at(key, 23, 59))).toBe(days);
    expect(getDaysUntilPayday(payDay as number, at(key, 0, 0))).toBe(days);
  });
});

describe('getMonthSummary, monthly pay', () => {
  it('estimates every unrecorded working day before today at the current rate', () => {
    // March 2026: the 1st is a Sunday, so the 2nd to 6th and the 9th are working days.
    const summary = getMonthSummary(settings(), at('2026-03-10', 8), {}, 0);
    expect(summary).toMatchObject({ estimated: true, todayAmount: 0, pastWorkdays: 6, workHours: 0 });
    expect(summary.monthAmount).toBeCloseTo(6 * FULL_DAY, 9);
  });

  it('skips rest days and holidays, and counts the make-up working Saturday', () => {
    // February 2026 up to the 24th: 10 ordinary working days, Saturday 14th, Tuesday 24th.
    const summary = getMonthSummary(settings(), at('2026-02-25', 8));
    expect(summary.pastWorkdays).toBe(12);
    expect(summary.monthAmount).toBeCloseTo(12 * FULL_DAY, 9);
  });

  it('on the 1st holds only today and the month\'s extra income', () => {
    const p = settings({
      extraIncome: [
        { id: '1', amount: 100, note: '', date: '2026-04-01' },
        { id: '2', amount: 1000, note: 'later this month', date: '2026-04-02' },
        { id: '3', amount: 10000, note: 'last month', date: '2026-03-31' },
        { id: '4', amount: 7, note: 'no date', date: '' },
        { id: '5', amount: 'x' as unknown as number, note: '', date: '2026-04-01' },
      ],
    });
    const summary = getMonthSummary(p, at('2026-04-01', 10, 30));
    expect(summary).toEqual({ estimated: false, todayAmount: 86.20689655172413, monthAmount: 86.20689655172413 + 107, pastWorkdays: 0, workHours: 1.5 });
    expect(getMonthSummary(p, at('2026-04-02', 8)).monthAmount).toBeCloseTo(FULL_DAY + 1107, 9);
  });

  it('prices recorded days by their entries', () => {
    const log: WorkLog = {
      '2026-03-02': typed(0), // cleared by the user: adds 0, not estimated
      '2026-03-03': typed(480),
      '2026-02-27': typed(480), // last month
    };
    expect(getMonthSummary(settings(), at('2026-03-04', 8), log)).toEqual({
      estimated: false, todayAmount: 0, monthAmount: 400, pastWorkdays: 1, workHours: 8,
    });
  });

  it('bills an empty automatic day as a full day without counting it as worked', () => {
    const log: WorkLog = { '2026-03-02': auto(0), '2026-03-03': typed(480) };
    expect(getMonthSummary(settings(), at('2026-03-04', 8), log)).toEqual({
      estimated: false, todayAmount: 0, monthAmount: 800, pastWorkdays: 1, workHours: 16,
    });
  });

  it('is estimated when a worked record was sampled automatically or has no snapshot', () => {
    for (const sampled of [auto(300), entry(300)]) {
      const log: WorkLog = { '2026-03-02': typed(480), '2026-03-03': sampled };
      expect(getMonthSummary(settings(), at('2026-03-04', 8), log).estimated).toBe(true);
    }
  });

  it('adds nothing for restDates and days before the join date', () => {
    const log: WorkLog = { '2026-03-02': typed(480), '2026-03-03': typed(480) };
    expect(getMonthSummary(settings({ restDates: ['2026-03-03'] }), at('2026-03-04', 8), log)).toMatchObject({
      monthAmount: 400, pastWorkdays: 1, workHours: 8,
    });
    expect(getMonthSummary(settings({ joinDate: '2026-03-03' }), at('2026-03-05', 8), {})).toMatchObject({
      monthAmount: 2 * FULL_DAY, pastWorkdays: 2, estimated: true,
    });
  });

  it('adds today\'s typed record and the live progress', () => {
    const log: WorkLog = { '2026-03-02': typed(480), '2026-03-03': typed(480), '2026-03-04': typed(600) };
    const summary = getMonthSummary(settings(), at('2026-03-04', 10), log);
    expect(summary).toMatchObject({ todayAmount: 550, monthAmount: 1350, pastWorkdays: 2 });
    expect(summary.workHours).toBe((960 + 600) / 60);
  });

  it('follows the slacking freeze for today', () => {
    const log: WorkLog = { '2026-03-02': typed(0), '2026-03-03': typed(0) };
    const frozen = getMonthSummary(settings(), at('2026-03-04', 11), log, at('2026-03-04', 10).getTime());
    expect(frozen.todayAmount).toBe(RATE);
    expect(frozen.todayAmount).toBe(computeDayProgressPrecise(settings(), at('2026-03-04', 11), at('2026-03-04', 10).getTime()).earnedAmount);
  });
});

describe('getMonthSummary, hourly pay', () => {
  const hourly = (overrides: Partial<SalaryParams> = {}) =>
    settings({ salaryType: 'hourly', hourlySalary: 30, monthWorkedHours: 10, ...overrides });

  it('uses monthWorkedHours while no day of the month is recorded', () => {
    expect(getMonthSummary(hourly(), at('2026-03-10', 8), { '2026-02-27': typed(480) })).toEqual({
      estimated: true, todayAmount: 0, monthAmount: 300, pastWorkdays: 0, workHours: 0,
    });
    expect(getMonthSummary(hourly({ monthWorkedHours: 0 }), at('2026-03-10', 8)).estimated).toBe(false);
    expect(getMonthSummary(hourly({ joinDate: '2026-03-11' }), at('2026-03-10', 8))).toMatchObject({ monthAmount: 0, estimated: false });
  });

  it('sums only the recorded days once one exists', () => {
    const log: WorkLog = {
      '2026-03-03': typed(480),
      '2026-03-08': auto(120, true),
      '2026-03-09': typed(0),
      '2026-03-10': typed(60), // today: priced inside today's progress
    };
    const summary = getMonthSummary(hourly(), at('2026-03-10', 8), log);
    expect(summary).toEqual({
      estimated: true, // the Sunday was sampled automatically
      todayAmount: 50,
      monthAmount: 400 + 150 + 50,
      pastWorkdays: 2,
      workHours: (480 + 120 + 0 + 60) / 60,
    });
  });

  it('prices a record without snapshot at the current rate', () => {
    expect(getMonthSummary(hourly(), at('2026-03-10', 8), { '2026-03-05': entry(90) })).toMatchObject({ monthAmount: 45, estimated: true, pastWorkdays: 1 });
  });
});

describe('getMonthSummary with damaged input', () => {
  it('never throws', () => {
    for (const log of [null, [], { '2026-03-02': null }, { '2026-03-02': 'x' }]) {
      const summary = getMonthSummary(settings(), at('2026-03-04', 10), log as unknown as WorkLog);
      expect(Number.isFinite(summary.monthAmount)).toBe(true);
    }
    expect(getMonthSummary(settingsFromNothing(undefined), at('2026-03-04', 10)).monthAmount).toBe(0);
  });
});

describe('getMonthWorkStats', () => {
  const log = {
    '2026-03-01': { minutes: 29.6, updatedAt: 0 },
    '2026-03-02': { minutes: 'x', updatedAt: 0 },
    '2026-03-03': { minutes: 0.4, updatedAt: 0 },
    '2026-03-04': auto(30), // sampled, taken as recorded
    '2026-03-09': typed(100), // today
    '2026-03-20': typed(100), // later
  } as unknown as WorkLog;

  it('takes recorded minutes of days before today', () => {
    expect(getMonthWorkStats(2026, 3, at('2026-03-09', 10), log)).toEqual({ minutes: 60, days: 2, hours: 1 });
  });

  it('counts a past month in full and a future month as nothing', () => {
    expect(getMonthWorkStats(2026, 3, at('2026-04-01', 0), log)).toEqual({ minutes: 260, days: 4, hours: 260 / 60 });
    expect(getMonthWorkStats(2026, 3, at('2026-02-28', 23), log)).toEqual({ minutes: 0, days: 0, hours: 0 });
  });

  it('does not skip rest dates; an empty log gives zeros', () => {
    expect(getMonthWorkStats(2026, 3, at('2026-03-05', 10), { '2026-03-01': typed(60) })).toEqual({ minutes: 60, days: 1, hours: 1 });
    expect(getMonthWorkStats(2026, 3, at('2026-03-05', 10))).toEqual({ minutes: 0, days: 0, hours: 0 });
  });
});
