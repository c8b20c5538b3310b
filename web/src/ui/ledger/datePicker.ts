// Calendar arithmetic and the label of the extra-income date picker.

import { isDateKeyShape } from '../../engine';

export { daysInMonth, isDateKeyShape } from '../../engine';

/** "选择日期" when empty, 2025-03-08 as 2025年03月08日 (zeros kept), anything else unchanged. */
export function pickerLabel(value: string): string {
  if (value === '') return '选择日期';
  if (!isDateKeyShape(value)) return value;
  return `${value.slice(0, 4)}年${value.slice(5, 7)}月${value.slice(8, 10)}日`;
}

/** Weekday of the first of a month, Sunday 0 to Saturday 6: the empty cells before day 1. */
export function firstWeekdayOfMonth(year: number, month: number): number {
  return new Date(year, month - 1, 1).getDay();
}
