import { describe, expect, it } from 'vitest';
import {
  DEFAULT_PARAMS,
  JOB_TYPES,
  WORK_DAYS_PER_MONTH,
  createDefaultParams,
  getJobPreset,
  getScheduleName,
  getWorkDaysPerMonth,
  type SalaryParams,
} from '../../../src/engine/settings';
import { getDailyWorkMinutes } from '../../../src/engine/rates';
import { settingsOf } from '../settings-of';

describe('DEFAULT_PARAMS', () => {
  it('holds the 25 defaults in record order and no restDates', () => {
    expect(Object.keys(DEFAULT_PARAMS)).toEqual([
      'salaryType', 'monthlySalary', 'monthlyFund', 'yearlyBonus', 'hourlySalary', 'monthWorkedHours',
      'hasLunch', 'workStart', 'workEnd', 'lunchStart', 'lunchEnd', 'overtimeType', 'weekdayOvertimeRate',
      'weekendOvertimeRate', 'holidayOvertimeRate', 'overtimeHourly', 'scheduleType', 'payDay', 'joinDate',
      'isOvertime', 'overtimeHours', 'isLeave', 'extraIncome', 'jobType', 'gender',
    ]);
    expect(DEFAULT_PARAMS).toMatchObject({
      salaryType: 'monthly', hasLunch: true, workStart: '09:00', workEnd: '18:00', lunchStart: '12:00',
      lunchEnd: '13:00', overtimeType: 'rate', weekdayOvertimeRate: 1.5, weekendOvertimeRate: 2,
      holidayOvertimeRate: 3, scheduleType: 'double', payDay: 15, joinDate: '', isOvertime: false,
      overtimeHours: 0, isLeave: false, extraIncome: [], jobType: 'office', gender: '男',
    });
    expect('restDates' in DEFAULT_PARAMS).toBe(false);
  });

  it('cannot be changed, and createDefaultParams gives an independent copy', () => {
    expect(() => {
      (DEFAULT_PARAMS as SalaryParams).monthlySalary = 1;
    }).toThrow();
    expect(() => (DEFAULT_PARAMS.extraIncome as unknown[]).push({})).toThrow();
    const copy = createDefaultParams();
    copy.monthlySalary = 5000;
    copy.extraIncome.push({ id: '1', amount: 1, note: '', date: '2026-03-01' });
    expect(copy).not.toEqual(DEFAULT_PARAMS);
    expect(createDefaultParams()).toEqual(DEFAULT_PARAMS);
  });
});

describe('paid days of a rest pattern', () => {
  it.each([
    ['double', 21.75],
    ['single', 26],
    ['alt', 24],
    ['weekly', 21.75],
    ['', 21.75],
    [undefined, 21.75],
    ['constructor', 21.75],
  ])('%s gives %d', (pattern, days) => {
    expect(getWorkDaysPerMonth(pattern)).toBe(days);
  });

  it('is also readable from the table', () => {
    expect(WORK_DAYS_PER_MONTH).toEqual({ double: 21.75, single: 26, alt: 24 });
  });
});

describe('name of a rest pattern', () => {
  it.each([
    ['double', '双休'],
    ['single', '单休'],
    ['alt', '大小周'],
    ['weekly', '双休'],
    ['', '双休'],
    [undefined, '双休'],
    ['constructor', '双休'],
  ])('%s is shown as %s', (pattern, name) => {
    expect(getScheduleName(pattern)).toBe(name);
  });
});

describe('job presets', () => {
  it('lists the six jobs in order with their names', () => {
    expect(JOB_TYPES.map((job) => [job.key, job.name])).toEqual([
      ['office', '办公室'],
      ['catering', '餐饮服务行业'],
      ['construction', '工地行业'],
      ['delivery', '外卖行业'],
      ['sales', '销售行业'],
      ['transport', '运输行业'],
    ]);
  });

  it('gives the ten fields of the office row', () => {
    expect(getJobPreset('office')).toStrictEqual({
      salaryType: 'monthly', workStart: '09:00', workEnd: '18:00', lunchStart: '12:00', lunchEnd: '13:00',
      hasLunch: true, scheduleType: 'double', overtimeType: 'rate', weekdayOvertimeRate: 1.5, weekendOvertimeRate: 2,
    });
  });

  it.each(['', 'Office', 'teacher', 'constructor', undefined, null, 3])('gives none for %s', (key) => {
    expect(getJobPreset(key)).toBeUndefined();
  });

  it.each([
    ['office', 480],
    ['sales', 480],
    ['construction', 540],
    ['catering', 660],
    ['delivery', 660],
    ['transport', 660],
  ])('%s presets an effective day of %d minutes', (key, minutes) => {
    expect(getDailyWorkMinutes(settingsOf(getJobPreset(key)))).toBe(minutes);
  });

  it('delivery switches lunch off but keeps the lunch times', () => {
    expect(getJobPreset('delivery')).toMatchObject({ hasLunch: false, lunchStart: '12:00', lunchEnd: '13:00', scheduleType: 'alt' });
  });

  it('applying sales keeps amounts, the holiday multiplier and pay day', () => {
    const before: SalaryParams = { ...createDefaultParams(), monthlySalary: 8000, holidayOvertimeRate: 3.5, payDay: 10 };
    const after = { ...before, jobType: 'sales' as const, ...getJobPreset('sales') };
    expect(after).toMatchObject({ monthlySalary: 8000, holidayOvertimeRate: 3.5, payDay: 10, workEnd: '18:30', lunchEnd: '13:30' });
  });

  it('hands out a copy that leaves the table untouched', () => {
    const preset = getJobPreset('office')!;
    preset.workEnd = '23:00';
    expect(getJobPreset('office')!.workEnd).toBe('18:00');
  });
});
