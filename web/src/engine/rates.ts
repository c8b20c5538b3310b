// Working-day length, monthly income and the base and overtime rates.
import { formatDateKey, getPayDayKind } from './calendar';
import { getWorkDaysPerMonth, type SalaryParams } from './params';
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
export function getDailyWorkMinutes(params: SettingsInput): number {
  const start = parseTimeToMinutes(params?.workStart);
  const end = parseTimeToMinutes(params?.workEnd);
  let lunch = 0;
  if (params?.hasLunch !== false) {
    lunch = Math.max(0, Math.min(end, parseTimeToMinutes(params?.lunchEnd)) - Math.max(start, parseTimeToMinutes(params?.lunchStart)));
  }
  return Math.max(0, end - start - lunch);
}

/** Length of the lunch break for display, not clipped to the working span. */
export function getLunchMinutes(params: SettingsInput): number {
  if (params?.hasLunch === false) return 0;
  return Math.max(0, parseTimeToMinutes(params?.lunchEnd) - parseTimeToMinutes(params?.lunchStart));
}

/** Monthly income of a monthly salary: salary + housing fund + a twelfth of the yearly bonus. */
export function getMonthlyIncome(params: SettingsInput): number {
  return readNumber(params?.monthlySalary) + readNumber(params?.monthlyFund) + readNumber(params?.yearlyBonus) / 12;
}

/** Base hourly rate: the hourly pay, or the monthly income over the paid hours of a month. */
export function getHourlyRate(params: SettingsInput): number {
  if (params?.salaryType === 'hourly') return readNumber(params.hourlySalary);
  const dailyHours = getDailyWorkMinutes(params) / 60;
  if (dailyHours <= 0) return 0;
  return getMonthlyIncome(params) / (getWorkDaysPerMonth(params?.scheduleType) * dailyHours);
}

/** Base rate per minute. */
export function getMinuteRate(params: SettingsInput): number {
  return getHourlyRate(params) / 60;
}

/** Hourly rate of overtime on a date: the fixed overtime pay, or the base rate times the day's multiplier. */
export function getOvertimeHourlyRate(params: SettingsInput, date: Date): number {
  if (params?.overtimeType === 'hour') return toNonNegative(params.overtimeHourly, 0);
  const kind = getPayDayKind(params, date);
  let multiplier: number;
  if (kind === 'statutory') multiplier = toNonNegative(params?.holidayOvertimeRate, 3);
  else if (kind === 'rest') multiplier = toNonNegative(params?.weekendOvertimeRate, 2);
  else multiplier = toNonNegative(params?.weekdayOvertimeRate, 1.5);
  return getHourlyRate(params) * multiplier;
}

/** Overtime counts when the switch is on and, for fixed overtime pay, that pay is above 0. */
export function isOvertimeActive(params: SettingsInput): boolean {
  if (params?.isOvertime !== true) return false;
  return params.overtimeType !== 'hour' || toNonNegative(params.overtimeHourly, 0) > 0;
}

/** True when the date is on or after `joinDate`, or when `joinDate` is not shaped like a date key. */
export function isOnOrAfterJoinDate(params: SettingsInput, date: Date): boolean {
  const joinDate = typeof params?.joinDate === 'string' ? params.joinDate : '';
  if (!isDateKeyShape(joinDate)) return true;
  return formatDateKey(date) >= joinDate;
}
