import { describe, expect, it } from 'vitest';
import { dateOfKey, daysInMonth, isDateKeyShape, localDate, pad2 } from '../../../src/engine/dates';
import { asRecord, hasOwn, isRecord } from '../../../src/engine/guards';

describe('daysInMonth (months 1 to 12)', () => {
  it.each([
    [2025, 1, 31],
    [2025, 2, 28],
    [2024, 2, 29],
    [1900, 2, 28],
    [2000, 2, 29],
    // The years 0 to 99 stay themselves: year 0 is a leap year, 1900 is not.
    [0, 2, 29],
    [4, 2, 29],
    [99, 2, 28],
    [9999, 12, 31],
    [2025, 4, 30],
  ])('%i-%i has %i days', (year, month, days) => {
    expect(daysInMonth(year, month)).toBe(days);
  });

  it('agrees with the calendar of Date for every month of four centuries', () => {
    for (let year = 1800; year < 2200; year++) {
      for (let month = 1; month <= 12; month++) {
        expect(daysInMonth(year, month)).toBe(localDate(year, month, 0).getDate());
      }
    }
  });

  it('keeps a local calendar date of the years 0 to 99 as given', () => {
    const date = localDate(50, 1, 28);
    expect([date.getFullYear(), date.getMonth(), date.getDate(), date.getHours()]).toEqual([50, 1, 28, 12]);
  });
});

describe('dateOfKey', () => {
  it.each([
    ['2025-03-08', [2025, 2, 8]],
    ['2024-02-29', [2024, 1, 29]],
    // Years 0 to 99 stay themselves, and the zone's daylight-saving day keeps its date.
    ['0050-02-28', [50, 1, 28]],
    ['2025-03-09', [2025, 2, 9]],
    ['2025-11-02', [2025, 10, 2]],
  ] as const)('%s is local noon of that date', (key, [year, monthIndex, day]) => {
    const date = dateOfKey(key);
    expect([date.getFullYear(), date.getMonth(), date.getDate(), date.getHours(), date.getMinutes()]).toEqual([
      year,
      monthIndex,
      day,
      12,
      0,
    ]);
  });
});

describe('date-key shape and two-digit fields', () => {
  it.each<[unknown, boolean]>([
    ['2025-03-08', true],
    ['0000-13-99', true],
    ['2025-3-8', false],
    [' 2025-03-08', false],
    ['2025-03-08\n', false],
    ['２０２５-03-08', false],
    [20250308, false],
    [null, false],
  ])('%j is shaped like a date key: %s', (value, shaped) => {
    expect(isDateKeyShape(value)).toBe(shaped);
  });

  it.each([
    [3, '03'],
    [12, '12'],
    [0, '00'],
    [123, '123'],
  ])('%i is written %s', (value, text) => {
    expect(pad2(value)).toBe(text);
  });
});

describe('guards', () => {
  it.each<[string, unknown, boolean]>([
    ['an object', { a: 1 }, true],
    ['an object without prototype', Object.create(null), true],
    ['a list', [1], false],
    ['null', null, false],
    ['a text', 'x', false],
  ])('%s is a plain record: %s', (_name, value, record) => {
    expect(isRecord(value)).toBe(record);
    expect(asRecord(value)).toEqual(record ? value : {});
  });

  it('sees own members only', () => {
    const record = Object.create({ inherited: 1 }) as Record<string, unknown>;
    record.own = 2;
    expect([hasOwn(record, 'own'), hasOwn(record, 'inherited'), hasOwn(record, 'toString')]).toEqual([true, false, false]);
  });
});
