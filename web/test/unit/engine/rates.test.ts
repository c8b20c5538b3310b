import { describe, expect, it } from 'vitest';
import type { SalaryParams, Settings } from '../../../src/engine/settings';
import {
  getDailyWorkMinutes,
  getHourlyRate,
  getLunchMinutes,
  getMinuteRate,
  getMonthlyIncome,
  getOvertimeHourlyRate,
  isOnOrAfterJoinDate,
} from '../../../src/engine/rates';
import { toNonNegative } from '../../../src/engine/values';
import { settingsFromNothing, settingsOf } from '../settings-of';

function settings(overrides: Partial<SalaryParams> = {}): Settings {
  return settingsOf({ monthlySalary: 10000, ...overrides });
}

const WEDNESDAY = new Date(2026, 2, 4, 12); // ordinary working day
const SUNDAY = new Date(2026, 2, 8, 12); // ordinary rest day
const STATUTORY = new Date(2026, 1, 16, 12); // Spring Festival

describe('working day and lunch', () => {
  it.each<[Partial<SalaryParams>, number, number]>([
    [{}, 480, 60],
    [{ workStart: '13:00', workEnd: '18:00' }, 300, 60],
    [{ workStart: '09:00', workEnd: '12:30' }, 180, 60],
    [{ workStart: '10:00', workEnd: '21:00', hasLunch: false }, 660, 0],
    [{ hasLunch: undefined }, 480, 60],
    [{ lunchStart: '13:00', lunchEnd: '12:00' }, 540, 0],
    [{ workStart: '18:00', workEnd: '09:00' }, 0, 60],
    [{ workStart: '09:00', workEnd: '09:00' }, 0, 60],
  ])('%o: %d effective minutes, lunch %d', (overrides, daily, lunch) => {
    expect(getDailyWorkMinutes(settings(overrides))).toBe(daily);
    expect(getLunchMinutes(settings(overrides))).toBe(lunch);
  });
});

describe('rates', () => {
  it('monthly pay: income over paid days times daily hours', () => {
    expect(getHourlyRate(settings())).toBe(57.47126436781609);
    expect(getMinuteRate(settings())).toBe(0.9578544061302682);
    const full = settings({ monthlyFund: 1200, yearlyBonus: 24000 });
    expect(getMonthlyIncome(full)).toBe(13200);
    expect(getHourlyRate(full)).toBe(75.86206896551724);
  });

  it.each<[Partial<SalaryParams>, number]>([
    [{ scheduleType: 'single' }, 10000 / (26 * 8)],
    [{ scheduleType: 'alt' }, 10000 / (24 * 8)],
    [{ scheduleType: 'other' as SalaryParams['scheduleType'] }, 57.47126436781609],
    [{ workEnd: '09:00' }, 0],
    [{ monthlySalary: '8000' as unknown as number }, 8000 / 174],
    [{ monthlySalary: 'lots' as unknown as number }, 0],
  ])('monthly pay with %o gives %d', (overrides, rate) => {
    expect(getHourlyRate(settings(overrides))).toBe(rate);
  });

  it('hourly pay ignores the working day and rest pattern', () => {
    for (const overrides of [{}, { workEnd: '09:00' }, { scheduleType: 'single' as const }]) {
      const p = settings({ salaryType: 'hourly', hourlySalary: 30, ...overrides });
      expect(getHourlyRate(p)).toBe(30);
      expect(getMinuteRate(p)).toBe(0.5);
    }
    expect(getHourlyRate(settings({ salaryType: 'hourly', hourlySalary: undefined }))).toBe(0);
  });

  it('survives a missing record', () => {
    expect(getHourlyRate(settingsFromNothing(undefined))).toBe(0);
    expect(getDailyWorkMinutes(settingsFromNothing(null))).toBe(0);
  });
});

describe('overtime hourly rate', () => {
  const base = 57.47126436781609;
  it.each<[string, Partial<SalaryParams>, Date, number]>([
    ['working day', {}, WEDNESDAY, base * 1.5],
    ['rest day', {}, SUNDAY, base * 2],
    ['statutory holiday', {}, STATUTORY, base * 3],
    ['multiplier 0 stays 0', { weekendOvertimeRate: 0 }, SUNDAY, 0],
    ['negative multiplier falls back', { weekdayOvertimeRate: -1 }, WEDNESDAY, base * 1.5],
    ['missing multiplier falls back', { holidayOvertimeRate: undefined }, STATUTORY, base * 3],
    ['text multiplier is read', { weekendOvertimeRate: '2.5' as unknown as number }, SUNDAY, base * 2.5],
    ['fixed pay on a working day', { overtimeType: 'hour', overtimeHourly: 40 }, WEDNESDAY, 40],
    ['fixed pay on a holiday', { overtimeType: 'hour', overtimeHourly: 40 }, STATUTORY, 40],
    ['fixed pay damaged', { overtimeType: 'hour', overtimeHourly: -5 }, SUNDAY, 0],
  ])('%s', (_name, overrides, date, rate) => {
    expect(getOvertimeHourlyRate(settings(overrides), date)).toBe(rate);
  });
});

describe('toNonNegative', () => {
  it.each<[unknown, number | undefined, number]>([
    [-1, 2, 2],
    [0, 2, 0],
    ['2.5', undefined, 2.5],
    [null, 3, 0],
    [undefined, 3, 3],
    ['', 3, 0],
    [7, undefined, 7],
    [Number.NaN, 1, 1],
    [Number.POSITIVE_INFINITY, 1, 1],
    ['abc', 4, 4],
    ['0x10', 4, 4],
    ['-3', 4, 4],
    [true, 4, 4],
    [[5], 4, 4],
    [{}, undefined, 0],
  ])('%o with fallback %s gives %d', (value, fallback, result) => {
    expect(fallback === undefined ? toNonNegative(value) : toNonNegative(value, fallback)).toBe(result);
  });
});

describe('isOnOrAfterJoinDate', () => {
  it.each<[unknown, Date, boolean]>([
    ['', WEDNESDAY, true],
    [undefined, WEDNESDAY, true],
    ['2026-03-04', new Date(2026, 2, 4, 0, 0), true],
    ['2026-03-05', new Date(2026, 2, 4, 23, 59), false],
    ['2026-03-03', WEDNESDAY, true],
    ['next week', WEDNESDAY, true],
    ['2026-3-5', WEDNESDAY, true],
  ])('joinDate %s', (joinDate, date, result) => {
    expect(isOnOrAfterJoinDate(settings({ joinDate: joinDate as string }), date)).toBe(result);
  });
});
