// Working-day length, monthly income and the base and overtime rates.
import { formatDateKey, getPayDayKind } from './calendar';
import { getWorkDaysPerMonth, type SalaryParams } from './settings';
import { isDateKeyShape } from './dates';
import { readNumber, toNonNegative } from './values';

/** Settings as they reach the engine: normally a full record, but any field may be missing. */
export type SettingsInput = Partial<SalaryParams> | null | undefined;

const LEADING_DIGITS = /^\d+/;

function leadingNumber(part: string | undefined): number {
  const match = part === undefined ? null : LEADING_DIGITS.exec(part);
  return match ? Number.parseInt(match[0], 10) : 0;
}

/** Minutes after midnight of an "HH:MM" text; 0 for a value that is not text or is empty. */
export function parseTimeToMinutes(value: unknown): number {
  if (typeof value !== 'string' || value === '') return 0;
  const parts = value.split(':');
  return leadingNumber(parts[0]) * 60 + leadingNumber(parts[1]);
}

/** Effective minutes of a full working day, lunch deducted as far as it lies inside the working span. */
export function getDailyWorkMinutes(settings: SettingsInput): number {
  const start = parseTimeToMinutes(settings?.workStart);
  const end = parseTimeToMinutes(settings?.workEnd);
  let lunch = 0;
  if (settings?.hasLunch !== false) {
    lunch = Math.max(0, Math.min(end, parseTimeToMinutes(settings?.lunchEnd)) - Math.max(start, parseTimeToMinutes(settings?.lunchStart)));
  }
  return Math.max(0, end - start - lunch);
}

/** Length of the lunch break for display, not clipped to the working span. */
export function getLunchMinutes(settings: SettingsInput): number {
  if (settings?.hasLunch === false) return 0;
  return Math.max(0, parseTimeToMinutes(settings?.lunchEnd) - parseTimeToMinutes(settings?.lunchStart));
}

/** Monthly income of a monthly salary: salary + housing fund + a twelfth of the yearly bonus. */
export function getMonthlyIncome(settings: SettingsInput): number {
  return readNumber(settings?.monthlySalary) + readNumber(settings?.monthlyFund) + readNumber(settings?.yearlyBonus) / 12;
}

/** Base hourly rate: the hourly pay, or the monthly income over the paid hours of a month. */
export function getHourlyRate(settings: SettingsInput): number {
  if (settings?.salaryType === 'hourly') return readNumber(settings.hourlySalary);
  const dailyHours = getDailyWorkMinutes(settings) / 60;
  if (dailyHours <= 0) return 0;
  return getMonthlyIncome(settings) / (getWorkDaysPerMonth(settings?.scheduleType) * dailyHours);
}

/** Base rate per minute. */
export function getMinuteRate(settings: SettingsInput): number {
  return getHourlyRate(settings) / 60;
}

/** Hourly rate of overtime on a date: the fixed overtime pay, or the base rate times the day's multiplier. */
export function getOvertimeHourlyRate(settings: SettingsInput, date: Date): number {
  if (settings?.overtimeType === 'hour') return toNonNegative(settings.overtimeHourly, 0);
  const kind = getPayDayKind(settings, date);
  let multiplier: number;
  if (kind === 'statutory') multiplier = toNonNegative(settings?.holidayOvertimeRate, 3);
  else if (kind === 'rest') multiplier = toNonNegative(settings?.weekendOvertimeRate, 2);
  else multiplier = toNonNegative(settings?.weekdayOvertimeRate, 1.5);
  return getHourlyRate(settings) * multiplier;
}

/** Overtime counts when the switch is on and, for fixed overtime pay, that pay is above 0. */
export function isOvertimeActive(settings: SettingsInput): boolean {
  if (settings?.isOvertime !== true) return false;
  return settings.overtimeType !== 'hour' || toNonNegative(settings.overtimeHourly, 0) > 0;
}

/** True when the date is on or after `joinDate`, or when `joinDate` is not shaped like a date key. */
export function isOnOrAfterJoinDate(settings: SettingsInput, date: Date): boolean {
  const joinDate = typeof settings?.joinDate === 'string' ? settings.joinDate : '';
  if (!isDateKeyShape(joinDate)) return true;
  return formatDateKey(date) >= joinDate;
}
