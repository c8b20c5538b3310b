// Calendar arithmetic and the label of the extra-income date picker.

const DATE_KEY_SHAPE = /^\d{4}-\d{2}-\d{2}$/;

/** True for text shaped like a date key (four digits, hyphen, two digits, hyphen, two digits). */
export function isDateKeyShape(value: string): boolean {
  return DATE_KEY_SHAPE.test(value);
}

/** "选择日期" when empty, 2025-03-08 as 2025年03月08日 (zeros kept), anything else unchanged. */
export function pickerLabel(value: string): string {
  if (value === '') return '选择日期';
  if (!isDateKeyShape(value)) return value;
  return `${value.slice(0, 4)}年${value.slice(5, 7)}月${value.slice(8, 10)}日`;
}

/** Number of days of a month (month 1 to 12). */
export function daysInMonth(year: number, month: number): number {
  return new Date(year, month, 0).getDate();
}

/** Weekday of the first of a month, Sunday 0 to Saturday 6: the empty cells before day 1. */
export function firstWeekdayOfMonth(year: number, month: number): number {
  return new Date(year, month - 1, 1).getDay();
}
