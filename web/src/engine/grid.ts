// The month grid of the work-day calendar (weeks begin on Monday) and the duration text.
import { getCalendarDayType, getPayDayKind } from './calendar';
import type { Settings } from './settings';
import type { WorkLog } from './types';
import { daysInMonth, localDate, pad2 } from './dates';
import { hasOwn, isRecord } from './guards';
import { asDate, toNonNegative } from './values';

/** Column heads of the grid, Monday first. */
export const WEEKDAY_LABELS: readonly string[] = Object.freeze(['一', '二', '三', '四', '五', '六', '日']);

/** Kind of a day for the grid and its one-character badge. */
export interface DayLabel {
  type: 'workday' | 'holiday' | 'weekend' | 'weekday';
  label: '班' | '休' | '';
}

/** One day of the grid. */
export interface CalendarCell {
  key: string;
  day: number;
  inMonth: boolean;
  type: DayLabel['type'];
  label: DayLabel['label'];
  hasWork: boolean;
  workMinutes: number;
  isToday: boolean;
}

/** Date key of a year, a month (1 to 12) and a day. */
export function makeDateKey(year: number, month: number, day: number): string {
  return `${year}-${pad2(month)}-${pad2(day)}`;
}

/** The badge of a day under the user's rest pattern. */
export function getCalendarDayLabel(year: number, month: number, day: number, settings: Settings): DayLabel {
  const date = localDate(year, month - 1, day);
  if (getCalendarDayType(date) === 'workday') return { type: 'workday', label: '班' };
  const kind = getPayDayKind(settings, date);
  if (kind === 'statutory') return { type: 'holiday', label: '休' };
  if (kind === 'rest') return { type: 'weekend', label: '休' };
  return { type: 'weekday', label: '' };
}

/** One cell of the grid, with the day's badge and its recorded work. */
export function buildCalendarCell(
  year: number,
  month: number,
  day: number,
  inMonth: boolean,
  workLog: WorkLog,
  todayKey: string,
  settings: Settings,
): CalendarCell {
  const key = makeDateKey(year, month, day);
  const { type, label } = getCalendarDayLabel(year, month, day, settings);
  const entry = isRecord(workLog) && hasOwn(workLog, key) ? workLog[key] : undefined;
  const minutes = isRecord(entry) ? entry.minutes : undefined;
  return {
    key,
    day,
    inMonth,
    type,
    label,
    hasWork: toNonNegative(minutes) > 0,
    workMinutes: typeof minutes === 'number' && Number.isFinite(minutes) ? minutes : 0,
    isToday: key === todayKey,
  };
}

/** The month (1 to 12) as whole weeks, Monday first, with the neighbouring months' days filling the edges. */
export function buildMonthGrid(
  year: number,
  month: number,
  workLog: WorkLog,
  now: Date,
  settings: Settings,
): CalendarCell[] {
  const today = asDate(now);
  const todayKey = makeDateKey(today.getFullYear(), today.getMonth() + 1, today.getDate());
  const first = localDate(Number(year), Number(month) - 1, 1);
  const y = first.getFullYear();
  const m = first.getMonth();
  const cells: CalendarCell[] = [];

  const lead = (first.getDay() + 6) % 7;
  if (lead > 0) {
    const previous = localDate(y, m, 0);
    const py = previous.getFullYear();
    const pm = previous.getMonth() + 1;
    const last = previous.getDate();
    for (let day = last - lead + 1; day <= last; day += 1) {
      cells.push(buildCalendarCell(py, pm, day, false, workLog, todayKey, settings));
    }
  }

  const length = daysInMonth(y, m + 1);
  for (let day = 1; day <= length; day += 1) {
    cells.push(buildCalendarCell(y, m + 1, day, true, workLog, todayKey, settings));
  }

  const trail = (7 - (cells.length % 7)) % 7;
  if (trail > 0) {
    const next = localDate(y, m + 1, 1);
    for (let day = 1; day <= trail; day += 1) {
      cells.push(buildCalendarCell(next.getFullYear(), next.getMonth() + 1, day, false, workLog, todayKey, settings));
    }
  }
  return cells;
}

/** Minutes as "9小时5分钟", "1小时" or "45分钟". */
export function formatDuration(minutes: number): string {
  const total = Math.round(toNonNegative(minutes));
  const hours = Math.floor(total / 60);
  const rest = total % 60;
  if (hours === 0) return `${rest}分钟`;
  if (rest === 0) return `${hours}小时`;
  return `${hours}小时${rest}分钟`;
}
