// The day chosen in the work-day calendar.
import {
  buildCalendarCell,
  formatDuration,
  makeDateKey,
  type CalendarCell,
  type Settings,
  type WorkLogEntry,
} from '../../engine';

/** A calendar cell with its worked time as text. */
export type ChosenDay = CalendarCell & { workText: string };

export function chooseCell(cell: CalendarCell): ChosenDay {
  return { ...cell, workText: formatDuration(cell.workMinutes) };
}

/** Today's cell, built from the stored entry of today (read afresh by the caller). */
export function todayCell(now: Date, settings: Settings, entry: WorkLogEntry | null | undefined): ChosenDay {
  const year = now.getFullYear();
  const month = now.getMonth() + 1;
  const day = now.getDate();
  const key = makeDateKey(year, month, day);
  return chooseCell(buildCalendarCell(year, month, day, true, entry ? { [key]: entry } : {}, key, settings));
}

/** The kind of the chosen day, from its badge. */
export function dayTypeText(label: string): string {
  if (label === '班') return '补班日';
  if (label === '休') return '休息日';
  return '工作日';
}
