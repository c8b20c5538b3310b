// Working-day length, monthly income and the base and overtime rates.
import { formatDateKey, getPayDayKind } from './calendar';
import { WORK_DAYS_PER_MONTH, type Settings } from './settings';

/** Effective minutes of a full working day, lunch deducted as far as it lies inside the working span. */
export function getDailyWorkMinutes(settings: Settings): number {
  const { workStart: start, workEnd: end } = settings;
  const lunch = settings.hasLunch ? Math.max(0, Math.min(end, settings.lunchEnd) - Math.max(start, settings.lunchStart)) : 0;
  return Math.max(0, end - start - lunch);
}

/** Length of the lunch break for display, not clipped to the working span. */
export function getLunchMinutes(settings: Settings): number {
  return settings.hasLunch ? Math.max(0, settings.lunchEnd - settings.lunchStart) : 0;
}

/** Monthly income of a monthly salary: salary + housing fund + a twelfth of the yearly bonus. */
export function getMonthlyIncome(settings: Settings): number {
  return settings.monthlySalary + settings.monthlyFund + settings.yearlyBonus / 12;
}

/** Base hourly rate: the hourly pay, or the monthly income over the paid hours of a month. */
export function getHourlyRate(settings: Settings): number {
  if (settings.salaryType === 'hourly') return settings.hourlySalary;
  const dailyHours = getDailyWorkMinutes(settings) / 60;
  if (dailyHours <= 0) return 0;
  return getMonthlyIncome(settings) / (WORK_DAYS_PER_MONTH[settings.scheduleType] * dailyHours);
}

/** Base rate per minute. */
export function getMinuteRate(settings: Settings): number {
  return getHourlyRate(settings) / 60;
}

/** Hourly rate of overtime on a date: the fixed overtime pay, or the base rate times the day's multiplier. */
export function getOvertimeHourlyRate(settings: Settings, date: Date): number {
  if (settings.overtimeType === 'hour') return settings.overtimeHourly;
  const kind = getPayDayKind(settings, date);
  let multiplier: number;
  if (kind === 'statutory') multiplier = settings.holidayOvertimeRate;
  else if (kind === 'rest') multiplier = settings.weekendOvertimeRate;
  else multiplier = settings.weekdayOvertimeRate;
  return getHourlyRate(settings) * multiplier;
}

/** Overtime counts when the switch is on and, for fixed overtime pay, that pay is above 0. */
export function isOvertimeActive(settings: Settings): boolean {
  return settings.isOvertime && (settings.overtimeType !== 'hour' || settings.overtimeHourly > 0);
}

/** True when the date is on or after `joinDate`, or when no join date is set. */
export function isOnOrAfterJoinDate(settings: Settings, date: Date): boolean {
  return settings.joinDate === null || formatDateKey(date) >= settings.joinDate;
}
