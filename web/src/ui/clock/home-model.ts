// The home screen's model: every text, class and figure it shows, computed from the settings,
// the clock, the slacking state and the work log. The screen derives it from the stores and the
// time of its once-a-second refresh.
import {
  computeDayProgressByMinute,
  formatDateKey,
  formatFixed,
  formatMoney,
  formatPlain,
  getCalendarDayType,
  getDailyWorkMinutes,
  getFallbackPicture,
  getHourlyRate,
  getMinuteRate,
  getMonthSummary,
  getOvertimeHourlyRate,
  getPayDayKind,
  getSecondsUntilWorkEnd,
  getSecondsUntilWorkStart,
  getSlackingStart,
  getSlogan,
  getWorkerState,
  type DayProgress,
  type DayState,
  type Settings,
  type WorkLog,
  type WorkLogEntry,
} from '../../engine';
import type { FishingState } from '../../store';

export function todayRecord(log: WorkLog | null | undefined, now: Date): WorkLogEntry | undefined {
  return log ? log[formatDateKey(now)] : undefined;
}

export function isTypedRecord(entry: WorkLogEntry | null | undefined): boolean {
  return entry?.billing?.manual === true;
}

export type DayTagType = 'workday' | 'holiday' | 'weekend' | 'weekday';

export function dayTag(settings: Settings, now: Date): { type: DayTagType; label: string } {
  if (getCalendarDayType(now) === 'workday') return { type: 'workday', label: '补班日' };
  const kind = getPayDayKind(settings, now);
  if (kind === 'statutory') return { type: 'holiday', label: '法定节日' };
  if (kind === 'rest') return { type: 'weekend', label: '休息日' };
  return { type: 'weekday', label: '工作日' };
}

export function dateLine(now: Date): string {
  return `${now.getMonth() + 1}月${now.getDate()}日 周${'日一二三四五六'[now.getDay()]}`;
}

export function statusText(state: DayState, slacking: boolean, restToday: boolean): string {
  if (state === 'leave' && restToday) return '今日休息';
  if (slacking) return '摸鱼中';
  switch (state) {
    case 'after':
      return '下班了';
    case 'lunch':
      return '午休中';
    case 'working':
      return '上班中';
    case 'leave':
      return '请假中';
    case 'holiday':
      return '休息日';
    default:
      return '未开始';
  }
}

export function earnedLabel(state: DayState): string {
  if (state === 'leave') return '今日休息 · 暂停计薪';
  if (state === 'after') return '今日已赚';
  if (state === 'lunch') return '午休中 · 暂停累计';
  return '此刻已赚';
}

export function overtimeLine(settings: Settings, now: Date): string {
  const hours = settings.overtimeHours;
  const hoursPart = hours > 0 ? `（${formatPlain(hours)}小时）` : '';
  if (settings.overtimeType === 'rate') {
    const kind = getPayDayKind(settings, now);
    const kindPart =
      kind === 'statutory'
        ? `法定节日 ${formatPlain(settings.holidayOvertimeRate)}`
        : kind === 'rest'
          ? `休息日 ${formatPlain(settings.weekendOvertimeRate)}`
          : `平时 ${formatPlain(settings.weekdayOvertimeRate)}`;
    return `今天加班${hoursPart}，${kindPart} 倍 · ¥${formatFixed(getOvertimeHourlyRate(settings, now), 3)}/时，打开后计时`;
  }
  if (settings.overtimeHourly > 0) {
    return `今天加班${hoursPart}，按小时 ¥${formatPlain(settings.overtimeHourly)}/时`;
  }
  return '请先在设置填写大于 0 的加班时薪';
}

/** The overtime switch can be used unless overtime is paid by the hour at no pay. */
export function overtimeDisabled(settings: Settings): boolean {
  return settings.overtimeType === 'hour' && !(settings.overtimeHourly > 0);
}

/** "加班 N 小时" on the overtime card, or the empty text when no limit is set. */
export function overtimeHoursText(settings: Settings): string {
  return settings.isOvertime && settings.overtimeHours > 0 ? `加班 ${formatPlain(settings.overtimeHours)} 小时` : '';
}

export function progressPercent(workedMinutes: number, dailyMinutes: number): number {
  if (!(dailyMinutes > 0)) return 0;
  return Math.min(100, Math.round((workedMinutes / dailyMinutes) * 100));
}

export function progressText(workedMinutes: number, percent: number): string {
  const hours = Math.floor(workedMinutes / 60);
  const minutes = workedMinutes - 60 * hours;
  return `已工作 ${hours}小时${minutes}分钟 · 进度 ${percent}%`;
}

/** Everything the home screen shows but the earned figure, at one moment. */
export interface HomeModel {
  progress: DayProgress;
  dayState: DayState;
  countdownLabel: string;
  countdownSeconds: number;
  message: string;
  messageSub: string;
  progressText: string;
  percent: number;
  monthAmountText: string;
  estimated: boolean;
  hourlyText: string;
  minuteText: string;
  dailyText: string;
  overtimeLine: string;
  overtimeShown: boolean;
  overtimeDisabled: boolean;
  slacking: boolean;
  statusText: string;
  statusWorking: boolean;
  statusAfter: boolean;
  earnedLabel: string;
  dayTagType: DayTagType;
  dayTagLabel: string;
  dateLine: string;
  picturePath: string;
  pictureName: string;
  fallbackPath: string;
}

export function computeHomeModel(
  settings: Settings,
  slackingState: FishingState,
  log: WorkLog,
  now: Date,
): HomeModel {
  const start = getSlackingStart(slackingState);
  const slacking = slackingState.isFishing === true;
  const progress = computeDayProgressByMinute(settings, now, start, todayRecord(log, now));
  const summary = getMonthSummary(settings, now, log, start);

  const hourly = getHourlyRate(settings);
  const perMinute = getMinuteRate(settings);
  const dailyMinutes = getDailyWorkMinutes(settings);
  const dailyHours = dailyMinutes / 60;
  const dailyPay = dailyHours * hourly;

  let countdownLabel = '距离下班还有';
  let countdownSeconds = Math.max(0, getSecondsUntilWorkEnd(settings, now));
  const untilStart = getSecondsUntilWorkStart(settings, now);
  if (progress.state === 'before' && untilStart > 0) {
    countdownLabel = '距离上班还有';
    countdownSeconds = untilStart;
  }

  const percent = progressPercent(progress.workedMinutes, dailyMinutes);
  const tag = dayTag(settings, now);
  const worker = getWorkerState(settings, now, progress.state, slacking);
  const slogan = getSlogan(settings, now, progress.state, worker.name, slacking);
  const restToday = settings.restDates.includes(formatDateKey(now));

  return {
    progress,
    dayState: progress.state,
    countdownLabel,
    countdownSeconds,
    message: slogan.text,
    messageSub: slogan.sub,
    progressText: progressText(progress.workedMinutes, percent),
    percent,
    monthAmountText: formatMoney(summary.monthAmount),
    estimated: summary.estimated,
    hourlyText: `¥${formatFixed(hourly, 2)}/时`,
    minuteText: `¥${formatFixed(perMinute, 4)}`,
    dailyText: `¥${formatMoney(dailyPay)}（${formatFixed(dailyHours, 2)}小时）`,
    overtimeLine: overtimeLine(settings, now),
    overtimeShown: settings.isOvertime,
    overtimeDisabled: overtimeDisabled(settings),
    slacking,
    statusText: statusText(progress.state, slacking, restToday),
    statusWorking: progress.state === 'working' || progress.state === 'after',
    statusAfter: progress.state === 'after',
    earnedLabel: earnedLabel(progress.state),
    dayTagType: tag.type,
    dayTagLabel: tag.label,
    dateLine: dateLine(now),
    picturePath: worker.imgPath,
    pictureName: worker.name,
    fallbackPath: getFallbackPicture(settings),
  };
}
