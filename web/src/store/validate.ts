// Validation and repair of the settings record, and the settings as the engine reads them.

import {
  DEFAULT_PARAMS,
  GENDERS,
  JOB_TYPES,
  OVERTIME_TYPES,
  SALARY_TYPES,
  SCHEDULE_TYPES,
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
import { isStoredThisTurn } from './json-text';

/** Most rest days a settings record may list. */
export const MAX_REST_DATES = 3660;
/** Most extra-income records a settings record may hold. */
export const MAX_EXTRA_INCOME = 10000;

/** The message for extra-income records that break their rules, or one record too many. */
export const EXTRA_INCOME_MESSAGE = '外快记录格式无效';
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

function isBoundedNumber(value: unknown): value is number {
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

/** The rules on single fields, each named by what it checks. */
type FieldCheck = 'choice' | 'switch' | 'number' | 'time' | 'payDay' | 'joinDate' | 'restDates' | 'extraIncome';

/**
 * Everything the store knows of one settings field: which rule of `validateParams` checks it,
 * what value that rule lets it hold, how the engine reads whatever it holds, and, for a list, the
 * items of a damaged stored list that the repair keeps.
 */
export interface FieldRule<Stored, Read> {
  readonly check: FieldCheck;
  /** True when the field may hold the value, the rules between fields aside. */
  readonly accepts: (value: unknown) => value is Stored;
  /** The field as the engine reads it, from any value a record may hold. */
  readonly read: (value: unknown) => Read;
  readonly keep?: (stored: readonly unknown[]) => Stored;
}

/**
 * The rules of every field of the settings record, keyed by the record: a field without a rule, or
 * a rule for a field the record does not have, does not compile.
 */
export type FieldRules = {
  readonly [K in keyof Required<SalaryParams>]: FieldRule<SalaryParams[K], Settings[K]>;
};

function oneOf<T extends string>(values: readonly T[]): (value: unknown) => value is T {
  return (value): value is T => values.includes(value as T);
}

const isBoolean = (value: unknown): value is boolean => typeof value === 'boolean';
const isTime = (value: unknown): value is string => typeof value === 'string' && TIME_SHAPE.test(value);
const isDateKey = (value: unknown): value is string => isValidDateKey(value);
const isIncome = (value: unknown): value is ExtraIncomeItem => isValidExtraIncome(value);

const choice = <T extends string>(values: readonly T[], fallback: T): FieldRule<T, T> => ({
  check: 'choice',
  accepts: oneOf(values),
  read: (value) => choiceOf(values, value, fallback),
});
const amount: FieldRule<number, number> = { check: 'number', accepts: isBoundedNumber, read: readNumber };
// A damaged multiplier or overtime figure is read as its default, not as 0.
const figure = (fallback: number): FieldRule<number, number> => ({
  check: 'number',
  accepts: isBoundedNumber,
  read: (value) => toNonNegative(value, fallback),
});
const time: FieldRule<string, number> = { check: 'time', accepts: isTime, read: parseTimeToMinutes };
const onlyWhenTrue: FieldRule<boolean, boolean> = { check: 'switch', accepts: isBoolean, read: (value) => value === true };

export const FIELD_RULES: FieldRules = {
  salaryType: choice(SALARY_TYPES, DEFAULT_PARAMS.salaryType),
  monthlySalary: amount,
  monthlyFund: amount,
  yearlyBonus: amount,
  hourlySalary: amount,
  monthWorkedHours: amount,
  // Lunch is on unless it is switched off.
  hasLunch: { check: 'switch', accepts: isBoolean, read: (value) => value !== false },
  workStart: time,
  workEnd: time,
  lunchStart: time,
  lunchEnd: time,
  overtimeType: choice(OVERTIME_TYPES, DEFAULT_PARAMS.overtimeType),
  weekdayOvertimeRate: figure(DEFAULT_PARAMS.weekdayOvertimeRate),
  weekendOvertimeRate: figure(DEFAULT_PARAMS.weekendOvertimeRate),
  holidayOvertimeRate: figure(DEFAULT_PARAMS.holidayOvertimeRate),
  overtimeHourly: figure(0),
  scheduleType: choice(SCHEDULE_TYPES, DEFAULT_PARAMS.scheduleType),
  payDay: {
    check: 'payDay',
    accepts: (value): value is number => typeof value === 'number' && Number.isInteger(value) && value >= 1 && value <= 31,
    read: readNumber,
  },
  joinDate: {
    check: 'joinDate',
    accepts: (value): value is string => typeof value === 'string' && (value === '' || isValidDateKey(value)),
    read: (value) => (isDateKeyShape(value) ? value : null),
  },
  isOvertime: onlyWhenTrue,
  overtimeHours: figure(0),
  isLeave: onlyWhenTrue,
  extraIncome: {
    check: 'extraIncome',
    accepts: (value): value is ExtraIncomeItem[] =>
      Array.isArray(value) && value.length <= MAX_EXTRA_INCOME && value.every(isValidExtraIncomeAt),
    read: incomeOf,
    keep: (stored) => stored.filter(isIncome).slice(0, MAX_EXTRA_INCOME).map((item) => jsonCopy(item)),
  },
  jobType: choice(JOB_KEYS, DEFAULT_PARAMS.jobType),
  gender: choice(GENDERS, DEFAULT_PARAMS.gender),
  restDates: {
    check: 'restDates',
    accepts: (value): value is string[] | undefined =>
      value === undefined || (Array.isArray(value) && value.length <= MAX_REST_DATES && value.every(isValidDateKey)),
    read: (value) => (Array.isArray(value) ? value.filter((date): date is string => typeof date === 'string') : []),
    keep: (stored) => stored.filter(isDateKey).slice(0, MAX_REST_DATES),
  },
};

/** Every field that has a rule, in the order of the defaults, then `restDates`. */
const RULED_FIELDS = Object.keys(FIELD_RULES) as (keyof SalaryParams)[];

type Step = readonly [message: string, fields: readonly (keyof SalaryParams)[]];

function stepsOf(checks: ReadonlyArray<readonly [FieldCheck, string]>): readonly Step[] {
  return checks.map(([check, message]) => [message, RULED_FIELDS.filter((field) => FIELD_RULES[field].check === check)]);
}

// The rules on single fields in the order they are tried: the times' order is checked between
// the two groups, once every time has the HH:MM form.
const STEPS_BEFORE_ORDER = stepsOf([
  ['choice', '计薪方式、排班或形象选项无效'],
  ['switch', '开关状态无效'],
  ['number', '工资、工时和倍率须为有效的非负数字'],
  ['time', '请输入有效的工作与午休时间'],
]);
const STEPS_AFTER_ORDER = stepsOf([
  ['payDay', '发薪日须为1到31日'],
  ['joinDate', '入职日期无效'],
  ['restDates', '休息日期无效或数量超过上限'],
  ['extraIncome', EXTRA_INCOME_MESSAGE],
]);
const TIMES = RULED_FIELDS.filter((field) => FIELD_RULES[field].check === 'time');

function firstRefusal(p: JsonRecord, steps: readonly Step[]): string | null {
  for (const [message, fields] of steps) {
    for (const field of fields) {
      if (!FIELD_RULES[field].accepts(p[field])) return message;
    }
  }
  return null;
}

/**
 * Checks a settings record and gives the message of the first rule it breaks,
 * or null when it may be stored. Members that are not settings fields are ignored.
 */
export function validateParams(record: unknown): string | null {
  const p: JsonRecord = isRecord(record) ? record : {};
  const refusal = firstRefusal(p, STEPS_BEFORE_ORDER);
  if (refusal !== null) return refusal;
  // All four times have the HH:MM form now, so text order is time-of-day order.
  if (!((p.workEnd as string) > (p.workStart as string))) return '下班时间须晚于上班时间，当前暂不支持跨夜班';
  if (p.hasLunch === true && !((p.lunchEnd as string) > (p.lunchStart as string))) {
    return '午休结束时间须晚于开始时间';
  }
  return firstRefusal(p, STEPS_AFTER_ORDER);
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
  const names = Object.keys(value);
  if (!names.some((name) => hasOwn(FIELD_RULES, name))) return false;
  // The fields are judged by the rules; a member the rules do not look at is sent all the same.
  if (!names.every((name) => hasOwn(FIELD_RULES, name) || nestsWithin(value[name]))) return false;
  // Settings stored this turn passed every rule on the way in.
  return isStoredThisTurn(value) || validateParams({ ...DEFAULT_PARAMS, ...value }) === null;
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
  for (const field of TIMES) {
    const value = hasOwn(stored, field) ? stored[field] : undefined;
    times[field] = value !== null && value !== undefined ? value : result[field];
  }
  if (validateParams({ ...result, ...times }) === null) Object.assign(result, times);

  // A stored list keeps its sound items (`restDates`, which the defaults lack, comes last).
  for (const field of RULED_FIELDS) {
    const keep = FIELD_RULES[field].keep;
    const list = stored[field];
    if (keep && Array.isArray(list)) result[field] = keep(list);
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
  const settings: JsonRecord = {};
  for (const field of RULED_FIELDS) settings[field] = FIELD_RULES[field].read(p[field]);
  // Each field's rule reads it into the type the engine takes, and every field has one.
  return settings as unknown as Settings;
}
