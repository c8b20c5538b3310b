import { describe, expect, it } from 'vitest';
import type { SalaryParams, Settings } from '../../../src/engine/settings';
import {
  applyManualRecord,
  computeDayProgress,
  computeDayProgressByMinute,
  computeDayProgressPrecise,
  getSecondsUntilWorkEnd,
  getSecondsUntilWorkStart,
  getSlackingStart,
  resolveClockTime,
  secondsExcludingLunch,
  snapshotAmount,
  type DayProgress,
} from '../../../src/engine/progress';
import type { WorkLogEntry } from '../../../src/engine/types';
import { settingsFromNothing, settingsOf } from '../settings-of';

const RATE = 57.47126436781609;

function settings(overrides: Partial<SalaryParams> = {}): Settings {
  return settingsOf({ monthlySalary: 10000, ...overrides });
}

/** A time on Wednesday 2026-03-04, an ordinary working day. */
function wed(h: number, m = 0, s = 0, ms = 0): Date {
  return new Date(2026, 2, 4, h, m, s, ms);
}
/** A time on Sunday 2026-03-08, an ordinary rest day (and New York's spring-forward day). */
function sun(h: number, m = 0, s = 0): Date {
  return new Date(2026, 2, 8, h, m, s);
}

function typed(minutes: number, rest: boolean, manual = true): WorkLogEntry {
  return {
    minutes,
    updatedAt: 0,
    billing: { regularHourly: 50, overtimeHourly: 75, rest, dailyMinutes: 480, manual },
  };
}

describe('a working day by the clock', () => {
  it.each<[string, Date, boolean, DayProgress['state'], number, number]>([
    ['exactly at the start', wed(9), true, 'before', 0, 0],
    ['09:00:30 to the minute', wed(9, 0, 30), false, 'before', 0, 0],
    ['09:00:30 to the second', wed(9, 0, 30), true, 'working', 30, 0.4789272030651341],
    ['10:30', wed(10, 30), false, 'working', 5400, 86.20689655172413],
    ['11:59:59 to the minute', wed(11, 59, 59), false, 'working', 10740, (10740 / 3600) * RATE],
    ['12:00:30 to the minute', wed(12, 0, 30), false, 'lunch', 10800, 172.41379310344826],
    ['12:30', wed(12, 30), true, 'lunch', 10800, 172.41379310344826],
    ['13:00', wed(13), true, 'working', 10800, 172.41379310344826],
    ['18:00', wed(18), true, 'after', 28800, 459.7701149425287],
    ['23:59:59', wed(23, 59, 59, 999), true, 'after', 28800, 459.7701149425287],
    ['early morning', wed(6), true, 'before', 0, 0],
  ])('%s', (_name, now, precise, state, seconds, amount) => {
    const progress = computeDayProgress(settings(), now, 0, precise);
    expect(progress).toEqual({ state, workedSeconds: seconds, workedMinutes: seconds / 60, earnedAmount: amount });
  });

  it('keeps milliseconds only in the sub-second variant', () => {
    expect(computeDayProgressPrecise(settings(), wed(10, 0, 0, 500)).workedSeconds).toBe(3600.5);
    expect(computeDayProgressByMinute(settings(), wed(10, 0, 59, 999)).workedSeconds).toBe(3600);
  });
});

describe('overtime', () => {
  it('runs on after work at the weekday multiplier', () => {
    const progress = computeDayProgress(settings({ isOvertime: true }), wed(20), 0, true);
    expect(progress).toEqual({ state: 'after', workedSeconds: 36000, workedMinutes: 600, earnedAmount: 632.183908045977 });
    expect(632.183908045977).toBe(459.7701149425287 + 2 * RATE * 1.5);
  });

  it('is capped by overtimeHours', () => {
    const progress = computeDayProgress(settings({ isOvertime: true, overtimeHours: 0.5 }), wed(21), 0, true);
    expect(progress.workedSeconds).toBe(28800 + 1800);
  });

  it('counts from workStart, lunch excluded, on a rest day', () => {
    const p = settings({ isOvertime: true, overtimeHours: 2 });
    expect(computeDayProgress(p, sun(15), 0, true)).toEqual({
      state: 'working',
      workedSeconds: 7200,
      workedMinutes: 120,
      earnedAmount: 229.88505747126436,
    });
    expect(computeDayProgress(settings({ isOvertime: true }), sun(15), 0, true).workedSeconds).toBe(5 * 3600);
    expect(computeDayProgress(settings({ isOvertime: true }), sun(12, 30), 0, true).state).toBe('lunch');
    expect(computeDayProgress(settings({ isOvertime: true }), sun(8), 0, true).state).toBe('before');
    expect(computeDayProgress(settings({ isOvertime: true }), sun(19), 0, true)).toMatchObject({ state: 'after', workedSeconds: 9 * 3600 });
  });

  it('is nothing on a rest day without the switch', () => {
    expect(computeDayProgress(settings(), sun(15), 0, true)).toEqual({
      state: 'holiday', workedSeconds: 0, workedMinutes: 0, earnedAmount: 0,
    });
  });

  it('takes the holiday multiplier on a statutory holiday', () => {
    const progress = computeDayProgress(settings({ isOvertime: true }), new Date(2026, 1, 16, 10), 0, true);
    expect(progress).toMatchObject({ state: 'working', workedSeconds: 3600 });
    expect(progress.earnedAmount).toBe(RATE * 3);
  });

  it('of type "hour" with no hourly pay is not active', () => {
    const p = settings({ isOvertime: true, overtimeType: 'hour', overtimeHourly: 0 });
    expect(computeDayProgress(p, sun(15), 0, true).state).toBe('holiday');
    expect(computeDayProgress(p, wed(20), 0, true)).toMatchObject({ workedSeconds: 28800, earnedAmount: 459.7701149425287 });
  });

  it('of type "hour" pays the fixed rate', () => {
    const p = settings({ isOvertime: true, overtimeType: 'hour', overtimeHourly: 40 });
    expect(computeDayProgress(p, wed(19), 0, true).earnedAmount).toBe(459.7701149425287 + 40);
  });
});

describe('leave, rest dates and join date', () => {
  it.each<[string, Partial<SalaryParams>, Date, DayProgress['state']]>([
    ['leave on a working day', { isLeave: true }, wed(10), 'leave'],
    ['leave on a rest day', { isLeave: true }, sun(10), 'leave'],
    ['leave before work', { isLeave: true }, wed(7), 'leave'],
    ['today in restDates', { restDates: ['2026-03-04'] }, wed(10), 'leave'],
    ['another day in restDates', { restDates: ['2026-03-05'] }, wed(10), 'working'],
    ['before the join date, leave set', { joinDate: '2026-03-05', isLeave: true }, wed(10), 'before'],
    ['on the join date', { joinDate: '2026-03-04' }, wed(10), 'working'],
  ])('%s', (_name, overrides, now, state) => {
    const progress = computeDayProgress(settings(overrides), now, 0, true);
    expect(progress.state).toBe(state);
    if (state !== 'working') expect(progress.earnedAmount).toBe(0);
  });
});

describe('slacking freeze', () => {
  it('holds the progress at the slacking start of today', () => {
    const progress = computeDayProgressPrecise(settings(), wed(11), wed(10).getTime());
    expect(progress).toEqual({ state: 'working', workedSeconds: 3600, workedMinutes: 60, earnedAmount: RATE });
  });

  it('keeps the state it had when frozen', () => {
    expect(computeDayProgressByMinute(settings(), wed(12, 10), wed(11, 50).getTime()).state).toBe('working');
  });

  it('freezes nothing when started on an earlier day or switched off', () => {
    const yesterday = new Date(2026, 2, 3, 10).getTime();
    expect(computeDayProgressPrecise(settings(), wed(11), yesterday).workedSeconds).toBe(7200);
    expect(computeDayProgressPrecise(settings(), wed(11), 0).workedSeconds).toBe(7200);
  });

  it.each<[number, number]>([
    [0, wed(11).getTime()],
    [wed(10).getTime(), wed(10).getTime()],
    [new Date(2026, 2, 3, 23, 59).getTime(), wed(11).getTime()],
    [Number.NaN, wed(11).getTime()],
  ])('resolveClockTime(%d)', (start, expected) => {
    expect(resolveClockTime(wed(11), start).getTime()).toBe(expected);
  });

  it.each<[string, unknown, number]>([
    ['slacking on', { isFishing: true, startAt: 1741572000000 }, 1741572000000],
    ['slacking off', { isFishing: false, startAt: 1741572000000 }, 0],
    ['slacking as text', { isFishing: 'yes', startAt: 1741572000000 }, 0],
    ['slacking as 1', { isFishing: 1, startAt: 1741572000000 }, 0],
    ['a text start', { isFishing: true, startAt: '1741572000000' }, 0],
    ['no start', { isFishing: true }, 0],
    ['no state', null, 0],
    ['a list', [true, 5], 0],
  ])('the slacking start of %s', (_name, state, start) => {
    expect(getSlackingStart(state)).toBe(start);
  });
});

describe('secondsExcludingLunch', () => {
  it.each<[number, number, boolean, number]>([
    [9 * 3600, 18 * 3600, true, 8 * 3600],
    [9 * 3600, 18 * 3600, false, 9 * 3600],
    [12.5 * 3600, 14 * 3600, true, 3600],
    [12 * 3600, 13 * 3600, true, 0],
    [15 * 3600, 14 * 3600, true, 0],
  ])('%d to %d, lunch %s: %d', (from, to, hasLunch, seconds) => {
    expect(secondsExcludingLunch(settings({ hasLunch }), from, to)).toBe(seconds);
  });
});

describe('snapshotAmount', () => {
  const snapshot = { regularHourly: 30, overtimeHourly: 45, rest: false, dailyMinutes: 480 };
  it.each<[string, number, Partial<typeof snapshot>, number]>([
    ['a part of a working day at the base rate', 120, {}, 60],
    ['a full working day', 480, {}, 240],
    ['the minutes beyond the day at the overtime rate', 540, {}, 285],
    ['a rest day all at the overtime rate', 120, { rest: true }, 90],
    ['damaged rates as 0', 540, { regularHourly: -1, overtimeHourly: Number.NaN }, 0],
    ['a damaged day length: every minute beyond it', 60, { dailyMinutes: -5 }, 45],
  ])('%s', (_name, minutes, over, amount) => {
    expect(snapshotAmount(minutes, { ...snapshot, ...over })).toBeCloseTo(amount, 10);
  });
});

describe('typed record of the day', () => {
  it.each<[string, WorkLogEntry, number]>([
    ['working day', typed(600, false), 550],
    ['rest day', typed(600, true), 750],
    ['short day', typed(240, false), 200],
  ])('%s replaces the clock', (_name, record, amount) => {
    for (const now of [wed(7), wed(10), wed(20)]) {
      const clock = computeDayProgressByMinute(settings(), now);
      const progress = computeDayProgressByMinute(settings(), now, 0, record);
      expect(progress).toEqual({ state: clock.state, workedMinutes: record.minutes, workedSeconds: record.minutes * 60, earnedAmount: amount });
    }
  });

  it('counts in full on a rest day without overtime', () => {
    expect(computeDayProgressPrecise(settings(), sun(10), 0, typed(600, true))).toEqual({
      state: 'holiday', workedMinutes: 600, workedSeconds: 36000, earnedAmount: 750,
    });
  });

  it.each<[string, Partial<SalaryParams>, WorkLogEntry | undefined]>([
    ['leave set', { isLeave: true }, typed(600, false)],
    ['day in restDates', { restDates: ['2026-03-04'] }, typed(600, false)],
    ['before the join date', { joinDate: '2026-04-01' }, typed(600, false)],
    ['automatic record', {}, typed(600, false, false)],
    ['no snapshot', {}, { minutes: 600, updatedAt: 0 }],
    ['no record', {}, undefined],
  ])('is ignored: %s', (_name, overrides, record) => {
    const p = settings(overrides);
    const clock = computeDayProgress(p, wed(10), 0, true);
    expect(applyManualRecord(p, wed(10), clock, record)).toEqual(clock);
  });

  it('reads damaged snapshot values as 0', () => {
    const record = { minutes: 'x', updatedAt: 0, billing: { manual: true, regularHourly: null, rest: false } } as unknown as WorkLogEntry;
    expect(computeDayProgressPrecise(settings(), wed(10), 0, record)).toMatchObject({ workedMinutes: 0, earnedAmount: 0 });
  });
});

describe('countdowns', () => {
  it.each<[Date, string, number]>([
    [wed(17, 59, 30), '18:00', 30],
    [wed(18, 0, 10), '18:00', -10],
    [wed(18, 0, 10, 900), '18:00', -10],
  ])('until work end at %s', (now, workEnd, seconds) => {
    expect(getSecondsUntilWorkEnd(settings({ workEnd }), now)).toBe(seconds);
  });

  it('until work start uses the real clock', () => {
    expect(getSecondsUntilWorkStart(settings(), wed(8))).toBe(3600);
    expect(getSecondsUntilWorkStart(settings(), wed(9, 0, 1))).toBe(-1);
  });
});

describe('damaged settings', () => {
  it('never throws and gives numbers', () => {
    const damaged = { workStart: 5, workEnd: null, hasLunch: 'no', isOvertime: true, overtimeHours: 'x' } as unknown as SalaryParams;
    for (const p of [damaged, undefined, null, {}].map(settingsFromNothing)) {
      const progress = computeDayProgressPrecise(p, wed(10));
      expect(Number.isFinite(progress.earnedAmount)).toBe(true);
      expect(Number.isFinite(progress.workedSeconds)).toBe(true);
    }
  });

  it('never puts the end before the start', () => {
    const progress = computeDayProgress(settings({ workStart: '18:00', workEnd: '09:00' }), wed(20), 0, true);
    expect(progress).toMatchObject({ state: 'after', workedSeconds: 0, earnedAmount: 0 });
  });
});

describe('restDates absent or empty', () => {
  it('behaves the same', () => {
    const without = settings();
    const empty = settings({ restDates: [] });
    for (const now of [wed(7), wed(10, 15, 20), wed(12, 30), wed(20), sun(10)]) {
      expect(computeDayProgressPrecise(empty, now)).toEqual(computeDayProgressPrecise(without, now));
    }
  });
});
