import { describe, expect, it } from 'vitest';
import {
  HOLIDAY_CALENDAR,
  STATUTORY_HOLIDAYS,
  formatDateKey,
  getCalendarDayType,
  getHolidayTable,
  getPayDayKind,
  isMakeupWorkday,
  isOfficialHoliday,
} from '../../../src/engine/calendar';
import type { ScheduleType } from '../../../src/engine/settings';
import { settingsFromNothing, settingsOf } from '../settings-of';

/** Local noon of a date key. */
function at(key: string, hours = 12, minutes = 0): Date {
  const [y, m, d] = key.split('-').map(Number);
  return new Date(y, m - 1, d, hours, minutes);
}

// The official tables written out day by day, month by month.
const HOLIDAYS: Record<number, Record<string, number[]>> = {
  2025: {
    '01': [1, 28, 29, 30, 31], '02': [1, 2, 3, 4], '04': [4, 5, 6], '05': [1, 2, 3, 4, 5, 31],
    '06': [1, 2], '10': [1, 2, 3, 4, 5, 6, 7, 8],
  },
  2026: {
    '01': [1, 2, 3], '02': [15, 16, 17, 18, 19, 20, 21, 22, 23], '04': [4, 5, 6], '05': [1, 2, 3, 4, 5],
    '06': [19, 20, 21], '09': [25, 26, 27], '10': [1, 2, 3, 4, 5, 6, 7],
  },
  2027: {
    '01': [1, 2, 3], '02': [5, 6, 7, 8, 9, 10, 11, 12, 13], '04': [3, 4, 5], '05': [1, 2, 3, 4, 5],
    '06': [9], '09': [15], '10': [1, 2, 3, 4, 5, 6, 7],
  },
};
const MAKEUP: Record<number, string[]> = {
  2025: ['01-26', '02-08', '04-27', '09-28', '10-11'],
  2026: ['01-04', '02-14', '02-28', '05-09', '09-20', '10-10'],
  2027: ['01-31', '02-14', '05-08', '09-26', '10-09'],
};

function expectedTable(year: number): Record<string, string> {
  const table: Record<string, string> = {};
  for (const [month, days] of Object.entries(HOLIDAYS[year])) {
    for (const day of days) table[`${year}-${month}-${String(day).padStart(2, '0')}`] = 'holiday';
  }
  for (const md of MAKEUP[year]) table[`${year}-${md}`] = 'workday';
  return table;
}

describe('official calendar tables', () => {
  it.each([
    [2025, 33, 28],
    [2026, 39, 33],
    [2027, 34, 29],
  ])('%i has %i entries, %i of them holidays, exactly as published', (year, entries, holidays) => {
    const table = getHolidayTable(year);
    expect(table).toEqual(expectedTable(year));
    expect(Object.keys(table)).toHaveLength(entries);
    expect(Object.values(table).filter((mark) => mark === 'holiday')).toHaveLength(holidays);
    expect(HOLIDAY_CALENDAR[year]).toBe(table);
  });

  it.each([2024, 2028, 2030, 1999, Number.NaN])('%s has an empty table', (year) => {
    expect(getHolidayTable(year)).toEqual({});
  });

  it('make-up working days fall on weekends', () => {
    for (const [year, days] of Object.entries(MAKEUP)) {
      for (const md of days) expect([0, 6]).toContain(at(`${year}-${md}`).getDay());
    }
  });

  it.each([2025, 2026, 2027])('%i has 13 statutory holidays, each a holiday of the table', (year) => {
    const list = STATUTORY_HOLIDAYS[year];
    expect(list).toHaveLength(13);
    expect(new Set(list).size).toBe(13);
    for (const md of list) expect(getHolidayTable(year)[`${year}-${md}`]).toBe('holiday');
  });
});

describe('formatDateKey', () => {
  it.each([
    [new Date(2026, 2, 5, 0, 0, 0), '2026-03-05'],
    [new Date(2026, 2, 5, 23, 59, 59, 999), '2026-03-05'],
    [new Date(2026, 11, 31, 23, 30), '2026-12-31'],
    [new Date(2025, 0, 1, 0, 0), '2025-01-01'],
  ])('%s gives %s', (date, key) => {
    expect(formatDateKey(date)).toBe(key);
  });

  it('uses the local date on a daylight-saving change day', () => {
    // 2026-03-08 is the spring-forward day in New York; 2026-11-01 the fall-back day.
    expect(formatDateKey(new Date(2026, 2, 8, 23, 59))).toBe('2026-03-08');
    expect(formatDateKey(new Date(2026, 10, 1, 0, 30))).toBe('2026-11-01');
  });
});

describe('official marks and calendar type', () => {
  it.each([
    ['2026-02-16', 'holiday'],
    ['2026-02-20', 'holiday'],
    ['2026-01-04', 'workday'],
    ['2025-10-11', 'workday'],
    ['2026-03-07', 'weekend'],
    ['2026-03-08', 'weekend'],
    ['2026-03-09', 'weekday'],
    ['2028-01-01', 'weekend'],
    ['2024-10-01', 'weekday'],
  ])('%s is %s', (key, type) => {
    expect(getCalendarDayType(at(key))).toBe(type);
    expect(isOfficialHoliday(at(key))).toBe(type === 'holiday');
    expect(isMakeupWorkday(at(key))).toBe(type === 'workday');
  });
});

const PATTERNS: ScheduleType[] = ['double', 'single', 'alt'];
const ALT = settingsOf({ scheduleType: 'alt' });

describe('getPayDayKind', () => {
  it.each([
    // key, double, single, alt
    ['2026-02-16', 'statutory', 'statutory', 'statutory'], // Monday, statutory
    ['2026-02-20', 'rest', 'rest', 'rest'], // Friday, holiday but not statutory
    ['2026-04-05', 'statutory', 'statutory', 'statutory'], // Sunday, statutory
    ['2026-01-04', 'workday', 'workday', 'workday'], // Sunday, make-up working day
    ['2026-02-14', 'workday', 'workday', 'workday'], // Saturday in an odd week, make-up working day
    ['2026-02-21', 'rest', 'rest', 'rest'], // Saturday in an even week, holiday
    ['2025-10-06', 'statutory', 'statutory', 'statutory'],
    ['2025-10-08', 'rest', 'rest', 'rest'],
    ['2025-10-11', 'workday', 'workday', 'workday'],
    ['2026-03-08', 'rest', 'rest', 'rest'], // ordinary Sunday
    ['2026-03-09', 'workday', 'workday', 'workday'], // ordinary Monday
    ['2026-03-13', 'workday', 'workday', 'workday'], // ordinary Friday
    ['2028-01-01', 'rest', 'workday', 'rest'], // Saturday in week 103
    ['2024-10-01', 'workday', 'workday', 'workday'], // no table for 2024
  ])('%s: double %s, single %s, alt %s', (key, double, single, alt) => {
    const kinds = PATTERNS.map((scheduleType) => getPayDayKind(settingsOf({ scheduleType }), at(key)));
    expect(kinds).toEqual([double, single, alt]);
  });

  it('treats an unknown rest pattern like two rest days', () => {
    expect(getPayDayKind(settingsOf({ scheduleType: 'weekly' as ScheduleType }), at('2026-03-07'))).toBe('rest');
    expect(getPayDayKind(settingsFromNothing(undefined), at('2026-03-07'))).toBe('rest');
    expect(getPayDayKind(settingsFromNothing(null), at('2026-03-09'))).toBe('workday');
  });

  it.each([
    ['2026-01-10', 'workday'],
    ['2026-01-17', 'rest'],
    ['2026-01-24', 'workday'],
    ['2026-01-03', 'rest'], // holiday anyway
    ['2025-12-27', 'workday'],
    ['2025-12-20', 'rest'],
    ['2025-12-13', 'workday'],
    ['2027-01-02', 'rest'],
    ['2027-01-09', 'workday'],
    ['2028-01-01', 'rest'],
    ['2028-01-08', 'workday'],
    ['2020-01-04', 'workday'], // 314 weeks before 2026-01-10
  ])('alternating Saturdays: %s is %s', (key, kind) => {
    expect(getPayDayKind(ALT, at(key))).toBe(kind);
  });

  it('alternates every Saturday for years on both sides of the anchor, at any hour', () => {
    let expected: 'workday' | 'rest' = 'workday';
    // Backwards from the working Saturday of 2026-01-10, then forwards from it.
    for (const step of [-7, 7]) {
      expected = 'workday';
      const day = new Date(2026, 0, 10, 0, 0);
      for (let i = 0; i < 260; i += 1) {
        const tables = getHolidayTable(day.getFullYear());
        if (!(formatDateKey(day) in tables)) {
          expect(getPayDayKind(ALT, day), formatDateKey(day)).toBe(expected);
          const late = new Date(day.getFullYear(), day.getMonth(), day.getDate(), 23, 59);
          expect(getPayDayKind(ALT, late)).toBe(expected);
        }
        day.setDate(day.getDate() + step);
        expected = expected === 'workday' ? 'rest' : 'workday';
      }
    }
  });

  it('the local date decides, from 00:00 to 23:59', () => {
    for (const key of ['2026-02-16', '2026-01-04', '2026-03-07', '2026-03-08', '2026-11-01', '2026-01-10']) {
      for (const pattern of PATTERNS) {
        const p = settingsOf({ scheduleType: pattern });
        expect(getPayDayKind(p, at(key, 0, 0))).toBe(getPayDayKind(p, at(key, 23, 59)));
      }
      expect(getCalendarDayType(at(key, 0, 0))).toBe(getCalendarDayType(at(key, 23, 59)));
    }
  });

  it('does not fail on an invalid date', () => {
    expect(() => getPayDayKind(ALT, new Date(Number.NaN))).not.toThrow();
    expect(getCalendarDayType(new Date(Number.NaN))).toBe('weekday');
  });
});
