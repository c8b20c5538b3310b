// Calendar helpers shared by every layer: two-digit fields, local calendar dates, month lengths
// and the shape of a date key.

const DATE_KEY_SHAPE = /^[0-9]{4}-[0-9]{2}-[0-9]{2}$/;

/** A day or month number written with two digits (3 as "03"). */
export function pad2(value: number): string {
  return String(value).padStart(2, '0');
}

/**
 * Local date-time of a calendar date (month index 0 to 11, overflow rolling into the next month),
 * at noon unless told otherwise. Unlike `new Date(y, m, d)` it keeps the years 0 to 99 as they are.
 */
export function localDate(year: number, monthIndex: number, day: number, hours = 12): Date {
  const date = new Date(2000, 0, 1, hours);
  date.setFullYear(year, monthIndex, day);
  return date;
}

/** Local noon of a date key's date ("2025-03-08"); noon keeps clear of daylight-saving gaps at midnight. */
export function dateOfKey(key: string): Date {
  const [year, month, day] = key.split('-').map((part) => Number.parseInt(part, 10));
  return localDate(year, month - 1, day);
}

/** Number of days of a month (1 to 12), by the Gregorian calendar for every year. */
export function daysInMonth(year: number, month: number): number {
  // Plain arithmetic: the validator calls this once per stored date (10,000 records at a save).
  if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
  if (month === 4 || month === 6 || month === 9 || month === 11) return 30;
  if (Number.isInteger(month) && month >= 1 && month <= 12) return 31;
  return localDate(year, month, 0).getDate();
}

/** True for text shaped like a date key: four digits, hyphen, two digits, hyphen, two digits. */
export function isDateKeyShape(value: unknown): value is string {
  return typeof value === 'string' && DATE_KEY_SHAPE.test(value);
}
