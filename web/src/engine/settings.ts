// The user's settings record, its defaults, the job presets and the paid days of each rest pattern.
import { hasOwn } from './guards';

// The values of the settings record's choice fields, each list in the order the settings screen offers them.

/** How the user is paid: by the month or by the hour. */
export const SALARY_TYPES = Object.freeze(['monthly', 'hourly'] as const);
export type SalaryType = (typeof SALARY_TYPES)[number];

/** Overtime at the base rate times the day's multiplier ("rate"), or at a fixed hourly pay ("hour"). */
export const OVERTIME_TYPES = Object.freeze(['rate', 'hour'] as const);
export type OvertimeType = (typeof OVERTIME_TYPES)[number];

/** Weekly rest pattern: Saturday and Sunday off; Sunday off; Sunday off and every other Saturday off. */
export const SCHEDULE_TYPES = Object.freeze(['double', 'single', 'alt'] as const);
export type ScheduleType = (typeof SCHEDULE_TYPES)[number];

/** The six job keys; they choose the worker picture, some messages and the preset. */
export type JobKey = 'office' | 'catering' | 'construction' | 'delivery' | 'sales' | 'transport';

/** Gender of the worker picture. */
export const GENDERS = Object.freeze(['男', '女'] as const);
export type Gender = (typeof GENDERS)[number];

/** One extra-income record (commission, bonus) kept inside the settings. */
export interface ExtraIncomeItem {
  /** Creation time in milliseconds since the epoch, as decimal text. */
  id: string;
  /** Yuan. */
  amount: number;
  note: string;
  /** Date key of the day the income belongs to. */
  date: string;
}

/** The user's settings. Amounts are yuan, times are "HH:MM" texts, dates are date keys. */
export interface SalaryParams {
  salaryType: SalaryType;
  monthlySalary: number;
  monthlyFund: number;
  yearlyBonus: number;
  hourlySalary: number;
  monthWorkedHours: number;
  hasLunch: boolean;
  workStart: string;
  workEnd: string;
  lunchStart: string;
  lunchEnd: string;
  overtimeType: OvertimeType;
  weekdayOvertimeRate: number;
  weekendOvertimeRate: number;
  holidayOvertimeRate: number;
  overtimeHourly: number;
  scheduleType: ScheduleType;
  payDay: number;
  /** Empty, or the date key of the first day of employment. */
  joinDate: string;
  isOvertime: boolean;
  /** Limit of today's overtime in hours; 0 means no limit. */
  overtimeHours: number;
  isLeave: boolean;
  extraIncome: ExtraIncomeItem[];
  jobType: JobKey;
  gender: Gender;
  /** Days the user marked as rest days; absent means none. */
  restDates?: string[];
}

/**
 * The settings as the engine reads them, derived from a `SalaryParams` record (`toSettings` of the
 * store's validator) each time the record is published, so that the engine reads each field as it
 * is and parses nothing while the clock ticks. The fields are those of `SalaryParams`, each in the
 * form the arithmetic takes: times of day in minutes after midnight, amounts, rates and hours as
 * finite numbers, the choice fields as one of their values, the rest days always a list.
 */
export interface Settings {
  readonly salaryType: SalaryType;
  /** Yuan, like the other four amounts. */
  readonly monthlySalary: number;
  readonly monthlyFund: number;
  readonly yearlyBonus: number;
  readonly hourlySalary: number;
  readonly monthWorkedHours: number;
  readonly hasLunch: boolean;
  /** Minutes after midnight, like the other three times. */
  readonly workStart: number;
  readonly workEnd: number;
  readonly lunchStart: number;
  readonly lunchEnd: number;
  readonly overtimeType: OvertimeType;
  /** Multipliers of the base rate, at least 0. */
  readonly weekdayOvertimeRate: number;
  readonly weekendOvertimeRate: number;
  readonly holidayOvertimeRate: number;
  /** Yuan an hour, at least 0. */
  readonly overtimeHourly: number;
  readonly scheduleType: ScheduleType;
  readonly payDay: number;
  /** The date key of the first day of employment, or null when none is set. */
  readonly joinDate: string | null;
  readonly isOvertime: boolean;
  /** Limit of today's overtime in hours, at least 0; 0 means no limit. */
  readonly overtimeHours: number;
  readonly isLeave: boolean;
  /** Each record with a finite amount and a date key, or "" for a record without a date. */
  readonly extraIncome: readonly ExtraIncomeItem[];
  readonly jobType: JobKey;
  readonly gender: Gender;
  /** Date keys of the days the user marked as rest days. */
  readonly restDates: readonly string[];
}

/** The four fields that hold a time of day. */
export const TIME_FIELDS = Object.freeze(['workStart', 'workEnd', 'lunchStart', 'lunchEnd'] as const);

/** The ten working-pattern fields that a job preset sets. */
export type JobPreset = Pick<
  SalaryParams,
  | 'salaryType'
  | 'workStart'
  | 'workEnd'
  | 'lunchStart'
  | 'lunchEnd'
  | 'hasLunch'
  | 'scheduleType'
  | 'overtimeType'
  | 'weekdayOvertimeRate'
  | 'weekendOvertimeRate'
>;

/** One job type: its key, its name as shown, and the working pattern it presets. */
export interface JobTypePreset {
  key: JobKey;
  name: string;
  preset: JobPreset;
}

function deepFreeze<T>(value: T): T {
  if (value !== null && typeof value === 'object') {
    for (const member of Object.values(value as object)) deepFreeze(member);
    Object.freeze(value);
  }
  return value;
}

/** The defaults. Frozen: take a copy (or call `createDefaultParams`) before changing anything. */
export const DEFAULT_PARAMS: Readonly<SalaryParams> = deepFreeze({
  salaryType: 'monthly',
  monthlySalary: 0,
  monthlyFund: 0,
  yearlyBonus: 0,
  hourlySalary: 0,
  monthWorkedHours: 0,
  hasLunch: true,
  workStart: '09:00',
  workEnd: '18:00',
  lunchStart: '12:00',
  lunchEnd: '13:00',
  overtimeType: 'rate',
  weekdayOvertimeRate: 1.5,
  weekendOvertimeRate: 2,
  holidayOvertimeRate: 3,
  overtimeHourly: 0,
  scheduleType: 'double',
  payDay: 15,
  joinDate: '',
  isOvertime: false,
  overtimeHours: 0,
  isLeave: false,
  extraIncome: [],
  jobType: 'office',
  gender: '男',
});

/** A fresh, changeable copy of the defaults. */
export function createDefaultParams(): SalaryParams {
  return { ...DEFAULT_PARAMS, extraIncome: [] };
}

/** Paid days a month of each rest pattern; a pattern without an entry counts 21.75. */
export const WORK_DAYS_PER_MONTH: Readonly<Record<ScheduleType, number>> = Object.freeze({
  double: 21.75,
  single: 26,
  alt: 24,
});

/** Paid days a month of a rest pattern, 21.75 for any value that is not one of the three. */
export function getWorkDaysPerMonth(scheduleType: unknown): number {
  if (typeof scheduleType === 'string' && hasOwn(WORK_DAYS_PER_MONTH, scheduleType)) {
    return WORK_DAYS_PER_MONTH[scheduleType as ScheduleType];
  }
  return WORK_DAYS_PER_MONTH.double;
}

/** Names of the rest patterns as shown. */
const SCHEDULE_NAMES: Readonly<Record<ScheduleType, string>> = Object.freeze({ double: '双休', single: '单休', alt: '大小周' });

/** Name of a rest pattern as shown, "双休" for any value that is not one of the three. */
export function getScheduleName(scheduleType: unknown): string {
  return typeof scheduleType === 'string' && hasOwn(SCHEDULE_NAMES, scheduleType)
    ? SCHEDULE_NAMES[scheduleType as ScheduleType]
    : SCHEDULE_NAMES.double;
}

function preset(
  salaryType: SalaryType,
  workStart: string,
  workEnd: string,
  lunchStart: string,
  lunchEnd: string,
  hasLunch: boolean,
  scheduleType: ScheduleType,
): JobPreset {
  return {
    salaryType,
    workStart,
    workEnd,
    lunchStart,
    lunchEnd,
    hasLunch,
    scheduleType,
    overtimeType: 'rate',
    weekdayOvertimeRate: 1.5,
    weekendOvertimeRate: 2,
  };
}

/** The six job types, in the order the settings screen offers them. */
export const JOB_TYPES: readonly JobTypePreset[] = deepFreeze([
  { key: 'office', name: '办公室', preset: preset('monthly', '09:00', '18:00', '12:00', '13:00', true, 'double') },
  { key: 'catering', name: '餐饮服务行业', preset: preset('hourly', '10:00', '22:00', '14:00', '15:00', true, 'single') },
  { key: 'construction', name: '工地行业', preset: preset('hourly', '07:00', '17:00', '11:00', '12:00', true, 'single') },
  { key: 'delivery', name: '外卖行业', preset: preset('hourly', '10:00', '21:00', '12:00', '13:00', false, 'alt') },
  { key: 'sales', name: '销售行业', preset: preset('monthly', '09:00', '18:30', '12:00', '13:30', true, 'single') },
  { key: 'transport', name: '运输行业', preset: preset('hourly', '08:00', '20:00', '12:00', '13:00', true, 'alt') },
] satisfies JobTypePreset[]);

/** The preset of a job key (a fresh copy), or undefined for any text that is not one of the six keys. */
export function getJobPreset(key: unknown): JobPreset | undefined {
  const entry = JOB_TYPES.find((job) => job.key === key);
  return entry ? { ...entry.preset } : undefined;
}
