// The month balance's figures, all from one reading of the settings, the work log, the slacking
// state and the clock.
import {
  daysInMonth,
  formatFixed,
  formatMoney,
  getDailyWorkMinutes,
  getDaysUntilPayday,
  getHourlyRate,
  getMonthSummary,
  getScheduleName,
  getSlackingStart,
  type Settings,
  type WorkLog,
} from '../../engine';
import type { FishingState } from '../../store';

export interface BalanceFigures {
  monthLabel: string;
  monthAmount: string;
  estimated: boolean;
  earnedToday: string;
  dailyPay: string;
  hourlyRate: string;
  workedDays: number;
  workHours: string;
  hourlyPay: boolean;
  restPatternLabel: string;
  payDay: number;
  daysUntilPayday: number;
  daysInMonth: number;
}

export function computeBalance(
  settings: Settings,
  workLog: WorkLog,
  slackingState: FishingState,
  now: Date,
): BalanceFigures {
  const summary = getMonthSummary(settings, now, workLog, getSlackingStart(slackingState));
  const hourly = getHourlyRate(settings);
  const payDay = settings.payDay || 15;
  return {
    monthLabel: `${now.getFullYear()}年${now.getMonth() + 1}月`,
    monthAmount: formatMoney(summary.monthAmount),
    estimated: summary.estimated,
    earnedToday: formatMoney(summary.todayAmount),
    dailyPay: formatMoney((getDailyWorkMinutes(settings) / 60) * hourly),
    hourlyRate: formatFixed(hourly, 2),
    workedDays: summary.pastWorkdays + (summary.todayAmount > 0 ? 1 : 0),
    workHours: formatFixed(summary.workHours, 1),
    hourlyPay: settings.salaryType === 'hourly',
    restPatternLabel: getScheduleName(settings.scheduleType),
    payDay,
    daysUntilPayday: getDaysUntilPayday(payDay, now),
    daysInMonth: daysInMonth(now.getFullYear(), now.getMonth() + 1),
  };
}
