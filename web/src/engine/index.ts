// The earnings engine and work calendar: pure functions of the settings, the clock and the day records.

export {
  DEFAULT_PARAMS,
  GENDERS,
  JOB_TYPES,
  OVERTIME_TYPES,
  SALARY_TYPES,
  SCHEDULE_TYPES,
  TIME_FIELDS,
  WORK_DAYS_PER_MONTH,
  createDefaultParams,
  getJobPreset,
  getScheduleName,
  getWorkDaysPerMonth,
} from './settings';
export type {
  ExtraIncomeItem,
  Gender,
  JobKey,
  JobPreset,
  JobTypePreset,
  OvertimeType,
  SalaryParams,
  SalaryType,
  ScheduleType,
  Settings,
} from './settings';

export {
  HOLIDAY_CALENDAR,
  STATUTORY_HOLIDAYS,
  formatDateKey,
  getCalendarDayType,
  getHolidayTable,
  getPayDayKind,
  isMakeupWorkday,
  isOfficialHoliday,
} from './calendar';
export type { CalendarDayType, HolidayMark, HolidayTable, PayDayKind } from './calendar';

export { readNumber, toNonNegative } from './values';
export { dateOfKey, daysInMonth, isDateKeyShape, localDate, pad2 } from './dates';
export { MAX_RECORD_DEPTH, asRecord, hasOwn, isId, isRecord, nestsWithin } from './guards';

export {
  getDailyWorkMinutes,
  getHourlyRate,
  getLunchMinutes,
  getMinuteRate,
  getMonthlyIncome,
  getOvertimeHourlyRate,
  isOnOrAfterJoinDate,
  isOvertimeActive,
} from './rates';

export {
  applyManualRecord,
  computeDayProgress,
  computeDayProgressByMinute,
  computeDayProgressPrecise,
  getSecondsUntilWorkEnd,
  getSlackingStart,
  getSecondsUntilWorkStart,
  resolveClockTime,
  secondsExcludingLunch,
} from './progress';
export type { DayProgress, DayState } from './progress';

export {
  buildWorkLogEntry,
  getBillableMinutes,
  getDaysUntilPayday,
  getMonthSummary,
  getMonthWorkStats,
  getRecordAmount,
} from './records';
export type { MonthSummary, MonthWorkStats, RecordAmount } from './records';
export type { BillingSnapshot, WorkLog, WorkLogEntry } from './types';

export { formatFixed, formatMoney, formatPlain, wholeDecimals } from './money';

export {
  WEEKDAY_LABELS,
  buildCalendarCell,
  buildMonthGrid,
  formatDuration,
  getCalendarDayLabel,
  makeDateKey,
} from './grid';
export type { CalendarCell, DayLabel } from './grid';

export { getFallbackPicture, getSlogan, getWorkerState } from './worker';
export type { Slogan, WorkerState } from './worker';
