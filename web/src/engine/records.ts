// Day records of the work log, their prices, the month summary and the pay-day countdown.
import { formatDateKey, getPayDayKind } from './calendar';
import { computeDayProgressPrecise, snapshotAmount } from './progress';
import { getDailyWorkMinutes, getHourlyRate, getOvertimeHourlyRate, isOnOrAfterJoinDate } from './rates';
import type { Settings } from './settings';
import type { BillingSnapshot, WorkLog, WorkLogEntry } from './types';
import { dateOfKey, daysInMonth, localDate, pad2 } from './dates';
import { hasOwn, isRecord } from './guards';
import { asDate, readNumber, toNonNegative } from './values';

/** Price of one day's entry. */
export interface RecordAmount {
  amount: number;
}

/** The current month up to a moment. */
export interface MonthSummary {
  estimated: boolean;
  todayAmount: number;
  monthAmount: number;
  pastWorkdays: number;
  workHours: number;
}

/** Recorded work of a month before today. */
export interface MonthWorkStats {
  minutes: number;
  days: number;
  hours: number;
}

function entryOf(workLog: unknown, key: string): WorkLogEntry | undefined {
  if (!isRecord(workLog) || !hasOwn(workLog, key)) return undefined;
  const entry = workLog[key];
  return isRecord(entry) ? (entry as unknown as WorkLogEntry) : undefined;
}

function snapshotOf(entry: WorkLogEntry): BillingSnapshot | undefined {
  return isRecord(entry.billing) ? entry.billing : undefined;
}

/** A fresh snapshot of the rates in force for a date. */
function freshSnapshot(settings: Settings, date: Date): BillingSnapshot {
  return {
    regularHourly: getHourlyRate(settings),
    overtimeHourly: getOvertimeHourlyRate(settings, date),
    rest: getPayDayKind(settings, date) !== 'workday',
    dailyMinutes: getDailyWorkMinutes(settings),
  };
}

/**
 * The entry for a day's write. A previous entry's snapshot is kept (the caller passes one only for
 * days before today); otherwise the rates are taken from the settings for that date.
 */
export function buildWorkLogEntry(
  settings: Settings,
  date: Date,
  minutes: number,
  previous?: WorkLogEntry | null,
  now: Date | number = Date.now(),
): WorkLogEntry {
  const kept = isRecord(previous) ? snapshotOf(previous) : undefined;
  const updatedAt = now instanceof Date ? now.getTime() : typeof now === 'number' ? now : Number.NaN;
  return {
    minutes: Math.round(toNonNegative(minutes)),
    updatedAt: Number.isFinite(updatedAt) ? updatedAt : Date.now(),
    billing: kept ? { ...kept } : freshSnapshot(settings, asDate(date)),
  };
}

/** Minutes billed for an entry: an automatically sampled working day counts at least a full day. */
export function getBillableMinutes(entry: WorkLogEntry | null | undefined): number {
  if (!isRecord(entry)) return 0;
  const minutes = toNonNegative(entry.minutes);
  const snapshot = snapshotOf(entry);
  if (snapshot && snapshot.manual === false && snapshot.rest !== true) {
    return Math.max(minutes, toNonNegative(snapshot.dailyMinutes));
  }
  return minutes;
}

/** Price of a day's entry, at its snapshot's rates (or the current base rate without one). */
export function getRecordAmount(
  settings: Settings,
  date: Date,
  entry: WorkLogEntry | null | undefined,
): RecordAmount {
  if (!isRecord(entry)) return { amount: 0 };
  if (settings.restDates.includes(formatDateKey(date)) || !isOnOrAfterJoinDate(settings, date)) return { amount: 0 };
  const billed = getBillableMinutes(entry);
  const snapshot = snapshotOf(entry);
  if (!snapshot) return { amount: (billed / 60) * getHourlyRate(settings) };
  return { amount: snapshotAmount(billed, snapshot) };
}

function utcMidnight(year: number, monthIndex: number, day: number): number {
  const date = new Date(0);
  date.setUTCFullYear(year, monthIndex, day);
  return date.getTime();
}

/** Whole days from today to the next pay day, 0 on pay day; counted on calendar dates alone. */
export function getDaysUntilPayday(payDay: number, now: Date = new Date()): number {
  let day = readNumber(payDay);
  if (day === 0) day = 15;
  day = Math.min(31, Math.max(1, Math.trunc(day)));
  const today = asDate(now);
  let year = today.getFullYear();
  let month = today.getMonth();
  let target = Math.min(day, daysInMonth(year, month + 1));
  if (today.getDate() > target) {
    month += 1;
    if (month > 11) {
      month = 0;
      year += 1;
    }
    target = Math.min(day, daysInMonth(year, month + 1));
  }
  const from = utcMidnight(today.getFullYear(), today.getMonth(), today.getDate());
  const to = utcMidnight(year, month, target);
  return Math.round((to - from) / 86_400_000);
}

/** The month's earnings so far, whether they hold an estimate, and the worked days and hours. */
export function getMonthSummary(
  settings: Settings,
  now: Date = new Date(),
  workLog: WorkLog = {},
  slackingStart = 0,
): MonthSummary {
  const current = asDate(now);
  const todayKey = formatDateKey(current);
  const year = current.getFullYear();
  const month = current.getMonth();
  const monthPrefix = `${year}-${pad2(month + 1)}`;
  const hourly = getHourlyRate(settings);
  const dailyHours = getDailyWorkMinutes(settings) / 60;
  const { restDates, joinDate } = settings;

  const today = computeDayProgressPrecise(settings, current, slackingStart, entryOf(workLog, todayKey));
  const todayAmount = today.earnedAmount;

  // Entries of this month before today that count.
  const counted: [string, WorkLogEntry][] = [];
  if (isRecord(workLog)) {
    for (const key of Object.keys(workLog)) {
      if (!key.startsWith(`${monthPrefix}-`) || !(key < todayKey)) continue;
      if (restDates.includes(key)) continue;
      if (joinDate !== null && key < joinDate) continue;
      const entry = entryOf(workLog, key);
      if (entry) counted.push([key, entry]);
    }
  }

  let past = 0;
  let pastWorkdays = 0;
  let estimated = false;

  if (settings.salaryType === 'monthly') {
    const lastDay = current.getDate();
    for (let day = 1; day < lastDay; day += 1) {
      const date = localDate(year, month, day);
      const key = formatDateKey(date);
      if (!isOnOrAfterJoinDate(settings, date) || restDates.includes(key)) continue;
      const entry = entryOf(workLog, key);
      if (entry) {
        past += getRecordAmount(settings, date, entry).amount;
        if (toNonNegative(entry.minutes) > 0) pastWorkdays += 1;
      } else if (getPayDayKind(settings, date) === 'workday') {
        past += dailyHours * hourly;
        pastWorkdays += 1;
        estimated = true;
      }
    }
  } else if (counted.length > 0) {
    for (const [key, entry] of counted) {
      past += getRecordAmount(settings, dateOfKey(key), entry).amount;
      if (toNonNegative(entry.minutes) > 0) pastWorkdays += 1;
    }
  } else {
    past = isOnOrAfterJoinDate(settings, current) ? settings.monthWorkedHours * hourly : 0;
  }

  // A record without a date counts in every month.
  let extra = 0;
  for (const { date, amount } of settings.extraIncome) {
    if (date === '' || (date.startsWith(monthPrefix) && date <= todayKey)) extra += amount;
  }

  let billedMinutes = 0;
  for (const [, entry] of counted) {
    billedMinutes += getBillableMinutes(entry);
    if (toNonNegative(entry.minutes) > 0 && snapshotOf(entry)?.manual !== true) estimated = true;
  }
  if (counted.length === 0 && past > 0) estimated = true;

  return {
    estimated,
    todayAmount,
    monthAmount: past + todayAmount + extra,
    pastWorkdays,
    workHours: (billedMinutes + today.workedSeconds / 60) / 60,
  };
}

/** Recorded minutes and days of a month (1 to 12) before today, taken as recorded. */
export function getMonthWorkStats(
  year: number,
  month: number,
  now: Date = new Date(),
  workLog: WorkLog = {},
): MonthWorkStats {
  const todayKey = formatDateKey(asDate(now));
  const first = localDate(Number(year), Number(month) - 1, 1);
  const y = first.getFullYear();
  const m = first.getMonth();
  const length = daysInMonth(y, m + 1);
  let minutes = 0;
  let days = 0;
  for (let day = 1; day <= length; day += 1) {
    const key = `${y}-${pad2(m + 1)}-${pad2(day)}`;
    if (!(key < todayKey)) continue;
    const entry = entryOf(workLog, key);
    if (!entry) continue;
    const recorded = Math.round(readNumber(entry.minutes));
    if (recorded > 0) {
      minutes += recorded;
      days += 1;
    }
  }
  return { minutes, days, hours: minutes / 60 };
}
