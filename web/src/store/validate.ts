// Validation and repair of the settings record, and the settings as the engine reads them.

import {
  DEFAULT_PARAMS,
  GENDERS,
  JOB_TYPES,
  OVERTIME_TYPES,
  SALARY_TYPES,
  SCHEDULE_TYPES,
  TIME_FIELDS,
  WORK_DAYS_PER_MONTH,
  daysInMonth,
  hasOwn,
  isDateKeyShape,
  isRecord,
  nestsWithin,
  readNumber,
  toNonNegative,
  type ExtraIncomeItem,
  type SalaryParams,
  type Settings,
} from '../engine';
import { jsonCopy } from './json-copy';

/** Most rest days a settings record may list. */
export const MAX_REST_DATES = 3660;
/** Most extra-income records a settings record may hold. */
export const MAX_EXTRA_INCOME = 10000;
/** Largest amount, rate or hour count a settings record may hold. */
export const MAX_PARAM_NUMBER = 1000000000;
/** Longest id of an extra-income record, in UTF-16 code units. */
export const MAX_EXTRA_INCOME_ID_LENGTH = 128;
/** Longest note of an extra-income record, in UTF-16 code units. */
export const MAX_EXTRA_INCOME_NOTE_LENGTH = 1000;
/** Most minutes one day of the work log may hold: a day has 24 hours. */
export const MAX_DAY_MINUTES = 24 * 60;

/**
 * Highest base hourly rate that valid settings can give: the largest monthly income (salary,
 * housing fund and a twelfth of the yearly bonus, each at its limit) over the fewest paid days
 * of a month, each a working day of one minute; an hourly salary stays below it. Computed in the
 * order the rates are, so that the rate of such settings is not above it.
 */
export const MAX_REGULAR_HOURLY =
  (MAX_PARAM_NUMBER + MAX_PARAM_NUMBER + MAX_PARAM_NUMBER / 12) /
  (Math.min(...Object.values(WORK_DAYS_PER_MONTH)) * (1 / 60));
/** Highest overtime hourly rate that valid settings can give: the base rate at the largest multiplier. */
export const MAX_OVERTIME_HOURLY = MAX_REGULAR_HOURLY * MAX_PARAM_NUMBER;

/** The 25 fields of a settings record, in the order of the defaults. */
export const PARAM_FIELDS: readonly (keyof SalaryParams)[] = Object.freeze(
  Object.keys(DEFAULT_PARAMS) as (keyof SalaryParams)[],
);

const JOB_KEYS = JOB_TYPES.map((job) => job.key);

const CHOICES: ReadonlyArray<readonly [keyof SalaryParams, readonly string[]]> = [
  ['salaryType', SALARY_TYPES],
  ['scheduleType', SCHEDULE_TYPES],
  ['overtimeType', OVERTIME_TYPES],
  ['gender', GENDERS],
  ['jobType', JOB_KEYS],
];

const SWITCHES = ['hasLunch', 'isLeave', 'isOvertime'] as const;

const NUMBERS = [
  'monthlySalary',
  'monthlyFund',
  'yearlyBonus',
  'hourlySalary',
  'monthWorkedHours',
  'weekdayOvertimeRate',
  'weekendOvertimeRate',
  'holidayOvertimeRate',
  'overtimeHourly',
  'overtimeHours',
] as const;

const TIME_SHAPE = /^(?:[01][0-9]|2[0-3]):[0-5][0-9]$/;

type JsonRecord = Record<string, unknown>;

/** True when the value is a text naming a real Gregorian date as YYYY-MM-DD (years 0000 to 9999). */
export function isValidDateKey(value: unknown): boolean {
  if (!isDateKeyShape(value)) return false;
  const year = Number(value.slice(0, 4));
  const month = Number(value.slice(5, 7));
  const day = Number(value.slice(8, 10));
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

function isBoundedNumber(value: unknown): boolean {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 && value <= MAX_PARAM_NUMBER;
}

function isValidRecordFields(id: unknown, amount: unknown, note: unknown, date: unknown): boolean {
  return (
    typeof id === 'string' &&
    id.length <= MAX_EXTRA_INCOME_ID_LENGTH &&
    isBoundedNumber(amount) &&
    isValidDateKey(date) &&
    typeof note === 'string' &&
    note.length <= MAX_EXTRA_INCOME_NOTE_LENGTH
  );
}

/**
 * True when the value is one well-formed extra-income record (further members are allowed, unless
 * one of them nests too deep for a record).
 */
export function isValidExtraIncome(value: unknown): boolean {
  if (!isRecord(value)) return false;
  const { id, amount, note, date } = value;
  return isValidRecordFields(id, amount, note, date) && nestsWithin(value);
}

// For each position of an extra-income list, the id, amount, note and date of a record found
// valid there. Whether a record's fields are valid depends on nothing but these four values, so a
// record that holds the same four needs no second look at them: a save of 10,000 records, one of
// them new, checks the fields of that one. The values are the ones read for the check, never the
// records, so a record changed since is checked again. Its depth is judged every time.
const checkedRecords: unknown[] = [];

function isValidExtraIncomeAt(item: unknown, index: number): boolean {
  if (!isRecord(item)) return false;
  const { id, amount, note, date } = item;
  const known = checkedRecords;
  const at = index * 4;
  // A position never filled reads as four missing values, which a record lacking them would match.
  if (at < known.length && id === known[at] && amount === known[at + 1] && note === known[at + 2] && date === known[at + 3]) {
    return nestsWithin(item);
  }
  if (!isValidRecordFields(id, amount, note, date) || !nestsWithin(item)) return false;
  // Positions are filled in order (a gap would only come from a list with holes).
  if (at > known.length) return true;
  known[at] = id;
  known[at + 1] = amount;
  known[at + 2] = note;
  known[at + 3] = date;
  return true;
}

function isNumberUpTo(value: unknown, limit: number): boolean {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 && value <= limit;
}

/**
 * True for a day's rate snapshot that valid settings could have taken: rates from 0 to what such
 * settings can give, a full day of at most a day's minutes, the rest flag, and the typed flag when
 * present. So no day priced by it can reach an amount or an hour count that is not finite.
 */
export function isBillingSnapshot(value: unknown): boolean {
  if (!isRecord(value)) return false;
  const { regularHourly, overtimeHourly, rest, dailyMinutes, manual } = value;
  return (
    isNumberUpTo(regularHourly, MAX_REGULAR_HOURLY) &&
    isNumberUpTo(overtimeHourly, MAX_OVERTIME_HOURLY) &&
    typeof rest === 'boolean' &&
    isNumberUpTo(dailyMinutes, MAX_DAY_MINUTES) &&
    (manual === undefined || typeof manual === 'boolean')
  );
}

/**
 * True when the value is one readable day of the work log: an object whose `minutes` is a number
 * from 0 to a whole day's minutes, with a `billing` that is absent, null or a sound rate snapshot,
 * nested no deeper than a record may be. Anything else (null, a text, a number, a list, a day
 * without minutes, rates no settings can give, a member nested thousands of levels deep) is not a
 * day: it is neither shown, nor sent, nor taken from the service.
 */
export function isWorkLogEntry(value: unknown): boolean {
  if (!isRecord(value)) return false;
  const { minutes, billing } = value;
  return (
    isNumberUpTo(minutes, MAX_DAY_MINUTES) &&
    (billing === undefined || billing === null || isBillingSnapshot(billing)) &&
    nestsWithin(value)
  );
}

/** The readable days of a stored work log, in stored order; anything but an object gives none. */
export function readableWorkLog(stored: unknown): Record<string, unknown> {
  const log: Record<string, unknown> = {};
  if (!isRecord(stored)) return log;
  for (const [key, day] of Object.entries(stored)) {
    if (isWorkLogEntry(day)) {
      Object.defineProperty(log, key, { value: day, enumerable: true, writable: true, configurable: true });
    }
  }
  return log;
}

/**
 * Checks a settings record and gives the message of the first rule it breaks,
 * or null when it may be stored. Members that are not settings fields are ignored.
 */
export function validateParams(record: unknown): string | null {
  const p: JsonRecord = isRecord(record) ? record : {};

  for (const [field, values] of CHOICES) {
    if (!values.includes(p[field] as string)) return '计薪方式、排班或形象选项无效';
  }
  for (const field of SWITCHES) {
    if (typeof p[field] !== 'boolean') return '开关状态无效';
  }
  for (const field of NUMBERS) {
    if (!isBoundedNumber(p[field])) return '工资、工时和倍率须为有效的非负数字';
  }
  for (const field of TIME_FIELDS) {
    const time = p[field];
    if (typeof time !== 'string' || !TIME_SHAPE.test(time)) return '请输入有效的工作与午休时间';
  }
  // All four times have the HH:MM form now, so text order is time-of-day order.
  if (!((p.workEnd as string) > (p.workStart as string))) return '下班时间须晚于上班时间，当前暂不支持跨夜班';
  if (p.hasLunch === true && !((p.lunchEnd as string) > (p.lunchStart as string))) {
    return '午休结束时间须晚于开始时间';
  }
  const payDay = p.payDay;
  if (typeof payDay !== 'number' || !Number.isInteger(payDay) || payDay < 1 || payDay > 31) {
    return '发薪日须为1到31日';
  }
  const joinDate = p.joinDate;
  if (typeof joinDate !== 'string' || (joinDate !== '' && !isValidDateKey(joinDate))) return '入职日期无效';
  const restDates = p.restDates;
  if (
    restDates !== undefined &&
    (!Array.isArray(restDates) || restDates.length > MAX_REST_DATES || !restDates.every(isValidDateKey))
  ) {
    return '休息日期无效或数量超过上限';
  }
  const extraIncome = p.extraIncome;
  if (
    !Array.isArray(extraIncome) ||
    extraIncome.length > MAX_EXTRA_INCOME ||
    !extraIncome.every(isValidExtraIncomeAt)
  ) {
    return '外快记录格式无效';
  }
  return null;
}

/**
 * True for settings that come from outside this device (the service's answers, queued changes):
 * a JSON object with at least one settings field that passes every rule once the fields it lacks
 * take their defaults, and whose other members nest no deeper than a record may. A record stored
 * by an earlier version that lacks newer fields passes; a text, a list, a number, an object
 * without settings fields or one with a damaged field does not.
 */
export function isSettingsRecord(value: unknown): boolean {
  if (!isRecord(value)) return false;
  const fields: readonly string[] = PARAM_FIELDS;
  const names = Object.keys(value);
  if (!names.some((name) => name === 'restDates' || fields.includes(name))) return false;
  // The fields are judged by the rules; a member the rules do not look at is sent all the same.
  if (!names.every((name) => name === 'restDates' || fields.includes(name) || nestsWithin(value[name]))) return false;
  return validateParams({ ...DEFAULT_PARAMS, ...value }) === null;
}

function copyFields(defaults: SalaryParams): JsonRecord {
  const result: JsonRecord = {};
  for (const field of PARAM_FIELDS) result[field] = jsonCopy(defaults[field]);
  return result;
}

/**
 * Turns whatever is stored into a usable settings record: every sound field is kept,
 * every damaged field takes its default, and members that are not fields are dropped.
 * Neither argument is changed; the result always passes `validateParams`.
 */
export function sanitizeParams(stored: unknown, defaults: SalaryParams): SalaryParams {
  const result = copyFields(defaults);
  if (!isRecord(stored)) return result as unknown as SalaryParams;

  for (const field of PARAM_FIELDS) {
    if (!hasOwn(stored, field)) continue;
    const candidate = { ...result, [field]: stored[field] };
    if (validateParams(candidate) === null) result[field] = jsonCopy(stored[field]);
  }

  // A working day such as 20:00 to 22:00 is refused field by field against the default
  // times, so the four times get a second chance together.
  const times: JsonRecord = {};
  for (const field of TIME_FIELDS) {
    const value = hasOwn(stored, field) ? stored[field] : undefined;
    times[field] = value !== null && value !== undefined ? value : result[field];
  }
  if (validateParams({ ...result, ...times }) === null) Object.assign(result, times);

  if (Array.isArray(stored.restDates)) {
    result.restDates = stored.restDates.filter(isValidDateKey).slice(0, MAX_REST_DATES);
  }
  if (Array.isArray(stored.extraIncome)) {
    result.extraIncome = stored.extraIncome
      .filter(isValidExtraIncome)
      .slice(0, MAX_EXTRA_INCOME)
      .map((item) => jsonCopy(item));
  }
  return result as unknown as SalaryParams;
}

const LEADING_DIGITS = /^\d+/;

function leadingNumber(part: string | undefined): number {
  const match = part === undefined ? null : LEADING_DIGITS.exec(part);
  return match ? Number.parseInt(match[0], 10) : 0;
}

/**
 * Minutes after midnight of an "HH:MM" text: the hours and the minutes each read from their
 * leading digits, a part without digits counting 0 ("9:5" is 545, "18" is 1080); 0 for a value
 * that is not text or is empty.
 */
export function parseTimeToMinutes(value: unknown): number {
  if (typeof value !== 'string' || value === '') return 0;
  const parts = value.split(':');
  return leadingNumber(parts[0]) * 60 + leadingNumber(parts[1]);
}

/** The value when it is one of the choices, else the fallback. */
function choiceOf<T extends string>(choices: readonly T[], value: unknown, fallback: T): T {
  return choices.includes(value as T) ? (value as T) : fallback;
}

function isSoundIncome(item: unknown): item is ExtraIncomeItem {
  if (!isRecord(item)) return false;
  const { id, amount, note, date } = item;
  return typeof id === 'string' && typeof amount === 'number' && Number.isFinite(amount) && typeof note === 'string' && typeof date === 'string';
}

/**
 * The extra-income records as the month summary adds them up: the amount read as a number (0 when
 * it is none), a missing date as "" (a record counted in every month); what is not a record, or
 * has a date that is not text, counts nowhere and is left out. The list itself when every record
 * is sound, as every stored one is, so that 10,000 records are not copied at each publish.
 */
function incomeOf(value: unknown): readonly ExtraIncomeItem[] {
  if (!Array.isArray(value)) return [];
  if (value.every(isSoundIncome)) return value;
  const items: ExtraIncomeItem[] = [];
  for (const item of value) {
    if (!isRecord(item)) continue;
    const { id, amount, note, date } = item;
    if (date !== undefined && typeof date !== 'string') continue;
    items.push({
      id: typeof id === 'string' ? id : '',
      amount: readNumber(amount),
      note: typeof note === 'string' ? note : '',
      date: date ?? '',
    });
  }
  return items;
}

/**
 * The settings as the engine reads them, from a settings record. A record that passed the checks
 * converts field for field; a damaged or missing field is read as the engine has always read it:
 * an amount as its number (a decimal text too, 0 when there is none), a damaged multiplier or
 * overtime figure as its default, a time from its leading digits (0 when it is not text), lunch on
 * unless `hasLunch` is false, the other switches on only when true, a choice that is none of its
 * values as its default, a join date that is not shaped like a date key as none.
 */
export function toSettings(params: SalaryParams): Settings {
  const p: JsonRecord = isRecord(params) ? params : {};
  const restDates = p.restDates;
  return {
    salaryType: choiceOf(SALARY_TYPES, p.salaryType, DEFAULT_PARAMS.salaryType),
    monthlySalary: readNumber(p.monthlySalary),
    monthlyFund: readNumber(p.monthlyFund),
    yearlyBonus: readNumber(p.yearlyBonus),
    hourlySalary: readNumber(p.hourlySalary),
    monthWorkedHours: readNumber(p.monthWorkedHours),
    hasLunch: p.hasLunch !== false,
    workStart: parseTimeToMinutes(p.workStart),
    workEnd: parseTimeToMinutes(p.workEnd),
    lunchStart: parseTimeToMinutes(p.lunchStart),
    lunchEnd: parseTimeToMinutes(p.lunchEnd),
    overtimeType: choiceOf(OVERTIME_TYPES, p.overtimeType, DEFAULT_PARAMS.overtimeType),
    weekdayOvertimeRate: toNonNegative(p.weekdayOvertimeRate, DEFAULT_PARAMS.weekdayOvertimeRate),
    weekendOvertimeRate: toNonNegative(p.weekendOvertimeRate, DEFAULT_PARAMS.weekendOvertimeRate),
    holidayOvertimeRate: toNonNegative(p.holidayOvertimeRate, DEFAULT_PARAMS.holidayOvertimeRate),
    overtimeHourly: toNonNegative(p.overtimeHourly, 0),
    scheduleType: choiceOf(SCHEDULE_TYPES, p.scheduleType, DEFAULT_PARAMS.scheduleType),
    payDay: readNumber(p.payDay),
    joinDate: isDateKeyShape(p.joinDate) ? p.joinDate : null,
    isOvertime: p.isOvertime === true,
    overtimeHours: toNonNegative(p.overtimeHours, 0),
    isLeave: p.isLeave === true,
    extraIncome: incomeOf(p.extraIncome),
    jobType: choiceOf(JOB_KEYS, p.jobType, DEFAULT_PARAMS.jobType),
    gender: choiceOf(GENDERS, p.gender, DEFAULT_PARAMS.gender),
    restDates: Array.isArray(restDates) ? restDates.filter((date): date is string => typeof date === 'string') : [],
  };
}
