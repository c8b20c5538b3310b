import { describe, expect, it } from 'vitest';
import {
  WEEKDAY_LABELS,
  buildCalendarCell,
  buildMonthGrid,
  formatDuration,
  getCalendarDayLabel,
  makeDateKey,
  type CalendarCell,
} from '../../../src/engine/grid';
import type { ScheduleType, Settings } from '../../../src/engine/settings';
import type { WorkLog } from '../../../src/engine/types';
import { settingsFromNothing, settingsOf } from '../settings-of';

const settings = (scheduleType: ScheduleType = 'double'): Settings => settingsOf({ scheduleType });
const NOW = new Date(2026, 2, 4, 10);

const keys = (cells: CalendarCell[], inMonth: boolean) => cells.filter((c) => c.inMonth === inMonth).map((c) => c.key);

describe('makeDateKey and WEEKDAY_LABELS', () => {
  it('pads month and day', () => {
    expect(makeDateKey(2026, 3, 5)).toBe('2026-03-05');
    expect(makeDateKey(2026, 12, 31)).toBe('2026-12-31');
  });

  it('heads the columns Monday first', () => {
    expect(WEEKDAY_LABELS).toEqual(['一', '二', '三', '四', '五', '六', '日']);
  });
});

describe('buildMonthGrid', () => {
  it.each<[number, number, number, string[], string[]]>([
    [2027, 2, 28, [], []],
    [2026, 3, 42, ['2026-02-23', '2026-02-24', '2026-02-25', '2026-02-26', '2026-02-27', '2026-02-28'], ['2026-04-01', '2026-04-02', '2026-04-03', '2026-04-04', '2026-04-05']],
    [2026, 1, 35, ['2025-12-29', '2025-12-30', '2025-12-31'], ['2026-02-01']],
    [2026, 12, 35, ['2026-11-30'], ['2027-01-01', '2027-01-02', '2027-01-03']],
    [2026, 6, 35, [], ['2026-07-01', '2026-07-02', '2026-07-03', '2026-07-04', '2026-07-05']],
  ])('%i-%i: %i cells', (year, month, count, lead, trail) => {
    const cells = buildMonthGrid(year, month, {}, NOW, settings());
    expect(cells).toHaveLength(count);
    const outside = keys(cells, false);
    expect(outside).toEqual([...lead, ...trail]);
    expect(cells.slice(0, lead.length).map((c) => c.key)).toEqual(lead);
    const inside = cells.filter((c) => c.inMonth);
    expect(inside.map((c) => c.day)).toEqual(Array.from({ length: inside.length }, (_, i) => i + 1));
    // The first in-month cell sits in the column of its weekday, Monday first.
    const first = new Date(year, month - 1, 1);
    expect(lead.length).toBe((first.getDay() + 6) % 7);
  });

  it('marks today, also in a neighbouring month\'s cell', () => {
    const today = new Date(2026, 3, 2, 23, 59);
    const march = buildMonthGrid(2026, 3, {}, today, settings());
    expect(march.filter((c) => c.isToday).map((c) => [c.key, c.inMonth])).toEqual([['2026-04-02', false]]);
    const april = buildMonthGrid(2026, 4, {}, today, settings());
    expect(april.filter((c) => c.isToday).map((c) => [c.key, c.inMonth])).toEqual([['2026-04-02', true]]);
  });

  it('carries recorded work', () => {
    const log = {
      '2026-03-02': { minutes: 545, updatedAt: 0 },
      '2026-03-03': { minutes: 0, updatedAt: 0 },
      '2026-02-27': { minutes: 60, updatedAt: 0 },
    } as WorkLog;
    const cells = buildMonthGrid(2026, 3, log, NOW, settings());
    const byKey = Object.fromEntries(cells.map((c) => [c.key, c]));
    expect(byKey['2026-03-02']).toMatchObject({ hasWork: true, workMinutes: 545 });
    expect(byKey['2026-03-03']).toMatchObject({ hasWork: false, workMinutes: 0 });
    expect(byKey['2026-03-04']).toMatchObject({ hasWork: false, workMinutes: 0, isToday: true });
    expect(byKey['2026-02-27']).toMatchObject({ hasWork: true, workMinutes: 60, inMonth: false });
  });

  it('gives neighbouring cells their own badges', () => {
    const cells = buildMonthGrid(2026, 3, {}, NOW, settings());
    expect(cells[0]).toMatchObject({ key: '2026-02-23', type: 'weekend', label: '休' }); // holiday, not statutory
    expect(cells[5]).toMatchObject({ key: '2026-02-28', type: 'workday', label: '班' });
  });

  it('does not fail on damaged arguments', () => {
    expect(buildMonthGrid(Number.NaN, 3, {}, NOW, settings())).toEqual([]);
    expect(buildMonthGrid(2026, 3, null as unknown as WorkLog, new Date(Number.NaN), settingsFromNothing(undefined))).toHaveLength(42);
  });
});

describe('getCalendarDayLabel', () => {
  it.each<[string, ScheduleType, string, string]>([
    ['2026-01-04', 'double', 'workday', '班'],
    ['2026-01-04', 'single', 'workday', '班'],
    ['2026-02-14', 'alt', 'workday', '班'],
    ['2026-02-16', 'double', 'holiday', '休'],
    ['2026-04-05', 'single', 'holiday', '休'],
    ['2026-02-20', 'double', 'weekend', '休'],
    ['2026-03-08', 'single', 'weekend', '休'],
    ['2026-03-09', 'double', 'weekday', ''],
    ['2026-03-07', 'double', 'weekend', '休'],
    ['2026-03-07', 'single', 'weekday', ''],
    ['2026-03-07', 'alt', 'weekday', ''],
    ['2026-03-14', 'alt', 'weekend', '休'],
    ['2026-03-21', 'alt', 'weekday', ''],
    ['2026-03-28', 'alt', 'weekend', '休'],
  ])('%s under %s is %s %s', (key, pattern, type, label) => {
    const [y, m, d] = key.split('-').map(Number);
    expect(getCalendarDayLabel(y, m, d, settings(pattern))).toEqual({ type, label });
  });

  it('ignores restDates and the leave flag', () => {
    const p = settingsOf({ restDates: ['2026-03-09'], isLeave: true });
    expect(getCalendarDayLabel(2026, 3, 9, p)).toEqual({ type: 'weekday', label: '' });
  });
});

describe('buildCalendarCell', () => {
  it('assembles one day', () => {
    const log = { '2026-05-09': { minutes: 61, updatedAt: 0 } } as WorkLog;
    expect(buildCalendarCell(2026, 5, 9, true, log, '2026-05-09', settings())).toStrictEqual({
      key: '2026-05-09', day: 9, inMonth: true, type: 'workday', label: '班', hasWork: true, workMinutes: 61, isToday: true,
    });
  });
});

describe('formatDuration', () => {
  it.each<[unknown, string]>([
    [0, '0分钟'],
    [45, '45分钟'],
    [60, '1小时'],
    [61, '1小时1分钟'],
    [545, '9小时5分钟'],
    [59.6, '1小时'],
    [59.5, '1小时'],
    [0.4, '0分钟'],
    [1440, '24小时'],
    [undefined, '0分钟'],
    [Number.NaN, '0分钟'],
  ])('%s minutes: %s', (minutes, text) => {
    expect(formatDuration(minutes as number)).toBe(text);
  });
});
