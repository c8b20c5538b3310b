// Today's progress: worked seconds, earnings and the state of the working day.
import { formatDateKey, getPayDayKind } from './calendar';
import { getHourlyRate, getOvertimeHourlyRate, isOnOrAfterJoinDate, isOvertimeActive } from './rates';
import type { Settings } from './settings';
import type { BillingSnapshot, WorkLogEntry } from './types';
import { isRecord } from './guards';
import { asDate, toNonNegative } from './values';

/** State of the working day. */
export type DayState = 'before' | 'working' | 'lunch' | 'after' | 'leave' | 'holiday';

/** Today's progress. */
export interface DayProgress {
  state: DayState;
  /** Regular plus overtime seconds so far. */
  workedSeconds: number;
  /** `workedSeconds` / 60. */
  workedMinutes: number;
  /** Yuan earned by those seconds. */
  earnedAmount: number;
}

function secondsOfDay(date: Date): number {
  return date.getHours() * 3600 + date.getMinutes() * 60 + date.getSeconds();
}

function sameLocalDate(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/**
 * The slacking start of a slacking state: its `startAt` while slacking is on (`isFishing` true) and
 * the start is a number, else 0.
 */
export function getSlackingStart(state: unknown): number {
  return isRecord(state) && state.isFishing === true && typeof state.startAt === 'number' ? state.startAt : 0;
}

/** The clock reading for today's progress: the slacking start while it lies on today's date, else the current time. */
export function resolveClockTime(now: Date, slackingStart: number): Date {
  const current = asDate(now);
  const start = toNonNegative(slackingStart, 0);
  if (start > 0) {
    const frozen = new Date(start);
    if (sameLocalDate(frozen, current)) return frozen;
  }
  return current;
}

/** Seconds of the span from `from` to `to` (seconds after midnight) that lie outside the lunch break. */
export function secondsExcludingLunch(settings: Settings, from: number, to: number): number {
  const span = Math.max(0, to - from);
  if (!settings.hasLunch) return span;
  const overlap = Math.max(0, Math.min(to, settings.lunchEnd * 60) - Math.max(from, settings.lunchStart * 60));
  return Math.max(0, span - overlap);
}

/** True when the date is a day off the user took: the leave flag is on, or its date key is a marked rest day. */
function isMarkedOff(settings: Settings, date: Date): boolean {
  return settings.isLeave || settings.restDates.includes(formatDateKey(date));
}

function idle(state: DayState): DayProgress {
  return { state, workedSeconds: 0, workedMinutes: 0, earnedAmount: 0 };
}

/** Today's progress from the clock alone; `precise` keeps the seconds, otherwise the reading drops to the whole minute. */
export function computeDayProgress(
  settings: Settings,
  now: Date,
  slackingStart: number,
  precise: boolean,
): DayProgress {
  const current = asDate(now);
  const start = settings.workStart * 60;
  const end = Math.max(start, settings.workEnd * 60);

  const reading = resolveClockTime(current, slackingStart);
  let t = secondsOfDay(reading) + reading.getMilliseconds() / 1000;
  if (!precise) t = Math.floor(t / 60) * 60;

  const restDay = getPayDayKind(settings, current) !== 'workday';
  const overtime = isOvertimeActive(settings);

  if (!isOnOrAfterJoinDate(settings, current)) return idle('before');
  if (isMarkedOff(settings, current)) return idle('leave');
  if (restDay && !overtime) return idle('holiday');
  // Not a number (an invalid clock) is treated like a reading before the start.
  if (!(t > start)) return idle('before');

  const regular = restDay ? 0 : secondsExcludingLunch(settings, start, Math.min(t, end));
  let extra = overtime ? secondsExcludingLunch(settings, restDay ? start : end, t) : 0;
  const limit = settings.overtimeHours * 3600;
  if (limit > 0) extra = Math.min(extra, limit);

  const inLunch = settings.hasLunch && t >= settings.lunchStart * 60 && t < settings.lunchEnd * 60 && t < end;

  const worked = regular + extra;
  const earned =
    (regular / 3600) * getHourlyRate(settings) + (extra > 0 ? (extra / 3600) * getOvertimeHourlyRate(settings, current) : 0);
  const state: DayState = t >= end ? 'after' : inLunch ? 'lunch' : 'working';
  return { state, workedSeconds: worked, workedMinutes: worked / 60, earnedAmount: earned };
}

/**
 * Yuan of minutes at a snapshot's rates: up to a working day's minutes at the base rate (none on a
 * rest day), the minutes beyond at the overtime rate.
 */
export function snapshotAmount(minutes: number, snapshot: BillingSnapshot): number {
  const regular = snapshot.rest === true ? 0 : Math.min(minutes, toNonNegative(snapshot.dailyMinutes));
  return (regular / 60) * toNonNegative(snapshot.regularHourly) + ((minutes - regular) / 60) * toNonNegative(snapshot.overtimeHourly);
}

/** The progress with a typed record of the day put in its place; automatic records and blocked days change nothing. */
export function applyManualRecord(
  settings: Settings,
  date: Date,
  progress: DayProgress,
  record: WorkLogEntry | null | undefined,
): DayProgress {
  if (!isRecord(record)) return progress;
  const billing = record.billing;
  if (!isRecord(billing) || billing.manual !== true) return progress;
  if (!isOnOrAfterJoinDate(settings, date)) return progress;
  if (isMarkedOff(settings, date)) return progress;

  const minutes = toNonNegative(record.minutes);
  return { ...progress, workedMinutes: minutes, workedSeconds: minutes * 60, earnedAmount: snapshotAmount(minutes, billing) };
}

/** Today's progress to the whole minute, with today's typed record in its place. */
export function computeDayProgressByMinute(
  settings: Settings,
  now: Date = new Date(),
  slackingStart = 0,
  record?: WorkLogEntry | null,
): DayProgress {
  return applyManualRecord(settings, now, computeDayProgress(settings, now, slackingStart, false), record);
}

/** Today's progress to the millisecond, with today's typed record in its place. */
export function computeDayProgressPrecise(
  settings: Settings,
  now: Date = new Date(),
  slackingStart = 0,
  record?: WorkLogEntry | null,
): DayProgress {
  return applyManualRecord(settings, now, computeDayProgress(settings, now, slackingStart, true), record);
}

/** Seconds from the current time of day to `workEnd`; negative once it has passed. */
export function getSecondsUntilWorkEnd(settings: Settings, now: Date = new Date()): number {
  return settings.workEnd * 60 - secondsOfDay(asDate(now));
}

/** Seconds from the current time of day to `workStart`; negative once it has passed. */
export function getSecondsUntilWorkStart(settings: Settings, now: Date = new Date()): number {
  return settings.workStart * 60 - secondsOfDay(asDate(now));
}
