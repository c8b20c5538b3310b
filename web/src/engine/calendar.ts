// Official holiday calendar, date keys, and how each date is paid under the user's rest pattern.
import type { Settings } from './settings';
import { pad2 } from './dates';
import { hasOwn } from './guards';
import { asDate } from './values';

/** Mark of a date in the official calendar: a public holiday or a make-up working day. */
export type HolidayMark = 'holiday' | 'workday';

/** One year's official calendar: date key to mark. */
export type HolidayTable = Readonly<Record<string, HolidayMark>>;

/** How a date is paid. */
export type PayDayKind = 'statutory' | 'workday' | 'rest';

/** Calendar type of a date for display; it ignores the rest pattern. */
export type CalendarDayType = 'holiday' | 'workday' | 'weekend' | 'weekday';

/** Date key ("YYYY-MM-DD") of the local calendar date of a date-time. */
export function formatDateKey(date: Date): string {
  const d = asDate(date);
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

/**
 * Builds a year's table from holiday runs ("MM-DD" or ["MM-DD", "MM-DD"], both ends included)
 * and make-up working days.
 */
function yearTable(year: number, holidays: (string | [string, string])[], workdays: string[]): HolidayTable {
  const table: Record<string, HolidayMark> = {};
  for (const run of holidays) {
    const [from, to] = typeof run === 'string' ? [run, run] : run;
    const [fm, fd] = from.split('-').map(Number);
    const [tm, td] = to.split('-').map(Number);
    const day = new Date(Date.UTC(year, fm - 1, fd));
    const last = Date.UTC(year, tm - 1, td);
    while (day.getTime() <= last) {
      table[`${year}-${pad2(day.getUTCMonth() + 1)}-${pad2(day.getUTCDate())}`] = 'holiday';
      day.setUTCDate(day.getUTCDate() + 1);
    }
  }
  for (const md of workdays) table[`${year}-${md}`] = 'workday';
  return Object.freeze(table);
}

/** Official public holidays and make-up working days of 2025 to 2027. */
export const HOLIDAY_CALENDAR: Readonly<Record<number, HolidayTable>> = Object.freeze({
  2025: yearTable(
    2025,
    ['01-01', ['01-28', '02-04'], ['04-04', '04-06'], ['05-01', '05-05'], ['05-31', '06-02'], ['10-01', '10-08']],
    ['01-26', '02-08', '04-27', '09-28', '10-11'],
  ),
  2026: yearTable(
    2026,
    [
      ['01-01', '01-03'],
      ['02-15', '02-23'],
      ['04-04', '04-06'],
      ['05-01', '05-05'],
      ['06-19', '06-21'],
      ['09-25', '09-27'],
      ['10-01', '10-07'],
    ],
    ['01-04', '02-14', '02-28', '05-09', '09-20', '10-10'],
  ),
  2027: yearTable(
    2027,
    [['01-01', '01-03'], ['02-05', '02-13'], ['04-03', '04-05'], ['05-01', '05-05'], '06-09', '09-15', ['10-01', '10-07']],
    ['01-31', '02-14', '05-08', '09-26', '10-09'],
  ),
});

/** The 13 statutory holidays of each year as month-day keys ("MM-DD"); paid at the holiday multiplier. */
export const STATUTORY_HOLIDAYS: Readonly<Record<number, readonly string[]>> = Object.freeze({
  2025: Object.freeze([
    '01-01', '01-28', '01-29', '01-30', '01-31', '04-04', '05-01', '05-02', '05-31', '10-01', '10-02', '10-03', '10-06',
  ]),
  2026: Object.freeze([
    '01-01', '02-16', '02-17', '02-18', '02-19', '04-05', '05-01', '05-02', '06-19', '09-25', '10-01', '10-02', '10-03',
  ]),
  2027: Object.freeze([
    '01-01', '02-05', '02-06', '02-07', '02-08', '04-05', '05-01', '05-02', '06-09', '09-15', '10-01', '10-02', '10-03',
  ]),
});

const EMPTY_TABLE: HolidayTable = Object.freeze({});
const NO_STATUTORY: readonly string[] = Object.freeze([]);

function ownEntry<T>(tables: Readonly<Record<number, T>>, year: unknown): T | undefined {
  return typeof year === 'number' && hasOwn(tables, year) ? tables[year] : undefined;
}

/** The year's official calendar, or an empty table for a year without one. */
export function getHolidayTable(year: number): HolidayTable {
  return ownEntry(HOLIDAY_CALENDAR, year) ?? EMPTY_TABLE;
}

function markOf(date: Date): HolidayMark | undefined {
  const d = asDate(date);
  const table = getHolidayTable(d.getFullYear());
  const key = formatDateKey(d);
  return hasOwn(table, key) ? table[key] : undefined;
}

/** True when the local date is an official public holiday. */
export function isOfficialHoliday(date: Date): boolean {
  return markOf(date) === 'holiday';
}

/** True when the local date is an official make-up working day. */
export function isMakeupWorkday(date: Date): boolean {
  return markOf(date) === 'workday';
}

/** The official mark if there is one, else "weekend" (Saturday, Sunday) or "weekday". */
export function getCalendarDayType(date: Date): CalendarDayType {
  const d = asDate(date);
  const mark = markOf(d);
  if (mark) return mark;
  const weekday = d.getDay();
  return weekday === 0 || weekday === 6 ? 'weekend' : 'weekday';
}

/** The Monday from which alternating weeks are counted (week 0 is even). */
const ALT_ANCHOR_UTC = Date.UTC(2026, 0, 5);
const WEEK_MS = 604_800_000;

/** True when the local date falls in an even week counted from the anchor Monday; works on calendar dates in UTC. */
function isEvenAltWeek(date: Date): boolean {
  const utc = new Date(0);
  utc.setUTCFullYear(date.getFullYear(), date.getMonth(), date.getDate());
  const week = Math.floor((utc.getTime() - ALT_ANCHOR_UTC) / WEEK_MS);
  return ((week % 2) + 2) % 2 === 0;
}

/** How the local date is paid under the settings' rest pattern. */
export function getPayDayKind(settings: Settings, date: Date): PayDayKind {
  const d = asDate(date);
  const statutory = ownEntry(STATUTORY_HOLIDAYS, d.getFullYear()) ?? NO_STATUTORY;
  if (statutory.includes(formatDateKey(d).slice(5))) return 'statutory';
  const mark = markOf(d);
  if (mark === 'workday') return 'workday';
  const weekday = d.getDay();
  if (mark === 'holiday' || weekday === 0) return 'rest';
  if (weekday !== 6) return Number.isNaN(weekday) ? 'rest' : 'workday';
  if (settings.scheduleType === 'single') return 'workday';
  if (settings.scheduleType === 'alt') return isEvenAltWeek(d) ? 'workday' : 'rest';
  return 'rest';
}
