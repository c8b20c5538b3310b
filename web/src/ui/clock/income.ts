// The daily-income chart of the current month.
import {
  computeDayProgressPrecise,
  daysInMonth,
  formatDateKey,
  formatFixed,
  formatMoney,
  getRecordAmount,
  hasOwn,
  makeDateKey,
  type Settings,
  type WorkLog,
} from '../../engine';

export interface IncomeBar {
  day: number;
  key: string;
  minutes: number;
  amount: number;
  amountText: string;
  hasWork: boolean;
  isToday: boolean;
  percent: number;
}

export interface IncomeChart {
  monthTitle: string;
  bars: IncomeBar[];
  totalText: string;
}

/** Most hours one day can hold. */
export const MAX_TYPED_HOURS = 24;

/**
 * The minutes of hours typed into the income editor, read as a decimal from the text's start
 * (8小时 reads as 8), or null when that gives no number, 0 or less, or more than a day's hours.
 */
export function readTypedMinutes(text: string): number | null {
  const hours = Number.parseFloat(text);
  if (!Number.isFinite(hours) || hours <= 0 || hours > MAX_TYPED_HOURS) return null;
  return Math.round(hours * 60);
}

/** A short money text: ¥1.2w, ¥1.5k, ¥86. */
export function compactMoney(amount: number): string {
  const yuan = typeof amount === 'number' && Number.isFinite(amount) && amount > 0 ? amount : 0;
  if (yuan >= 10000) return `¥${formatFixed(yuan / 10000, 1)}w`;
  if (yuan >= 1000) return `¥${formatFixed(yuan / 1000, 1)}k`;
  return `¥${formatFixed(yuan, 0)}`;
}

/**
 * One bar per day of the month of `now`: recorded days before today priced by their entries,
 * today's live amount, nothing after today. Heights are relative to the best day, at least 2 %
 * once any day earned something.
 */
export function buildIncomeBars(settings: Settings, now: Date, log: WorkLog, slackingStart: number): IncomeChart {
  const year = now.getFullYear();
  const month = now.getMonth() + 1;
  const monthDays = daysInMonth(year, month);
  const today = now.getDate();
  const todayEntry = log[formatDateKey(now)];

  const bars: IncomeBar[] = [];
  let total = 0;
  let max = 0;
  for (let day = 1; day <= monthDays; day++) {
    const key = makeDateKey(year, month, day);
    const entry = hasOwn(log, key) ? log[key] : undefined;
    const minutes = entry && typeof entry.minutes === 'number' ? entry.minutes : 0;
    let amount = 0;
    if (day === today) amount = computeDayProgressPrecise(settings, now, slackingStart, todayEntry).earnedAmount;
    else if (day < today) amount = getRecordAmount(settings, new Date(year, month - 1, day), entry ?? null).amount;
    // A day priced beyond what a number holds cannot be drawn against the others.
    if (!Number.isFinite(amount)) amount = 0;
    const estimated = day < today && entry !== undefined && !entry.billing;
    total += amount;
    if (amount > max) max = amount;
    bars.push({
      day,
      key,
      minutes,
      amount,
      amountText: (estimated ? '≈' : '') + compactMoney(amount),
      hasWork: amount > 0,
      isToday: day === today,
      percent: 0,
    });
  }
  for (const bar of bars) bar.percent = max > 0 ? Math.max(2, Math.round((bar.amount / max) * 100)) : 0;

  return { monthTitle: `${year}年${month}月`, bars, totalText: formatMoney(total) };
}
