// The worker picture of the home screen and the two-line message of the moment.
import { formatDateKey, getPayDayKind } from './calendar';
import type { DayState } from './progress';
import type { JobKey, Settings } from './settings';
import { asDate } from './values';

/** One of the ten worker states and the path of its picture. */
export interface WorkerState {
  /** Two-digit state number, "01" to "10". */
  id: string;
  /** State name, also the picture's alternative text. */
  name: string;
  /** Path of the picture under the web root. */
  imgPath: string;
}

/** The home screen's message: a first line and a second one (empty when there is none). */
export interface Slogan {
  text: string;
  sub: string;
}

type StateNumber = '01' | '02' | '03' | '04' | '05' | '06' | '07' | '08' | '09' | '10';

/** Names of the ten worker states; the pictures are named after them. */
const STATE_NAMES: Readonly<Record<StateNumber, string>> = Object.freeze({
  '01': '精神满满',
  '02': '努力工作',
  '03': '摸鱼',
  '04': '吃饭',
  '05': '休息',
  '06': '困',
  '07': '工作中',
  '08': '等下班',
  '09': '满身疲惫',
  '10': '下班了开心',
});

const PICTURE_ROOT = '/assets/workers/';

function workerState(settings: Settings, id: StateNumber): WorkerState {
  const name = STATE_NAMES[id];
  return { id, name, imgPath: `${PICTURE_ROOT}${settings.jobType}/${id}-${settings.gender}-${name}.webp` };
}

/** Path of the first state's picture (精神满满), shown while a state's own picture cannot be loaded. */
export function getFallbackPicture(settings: Settings): string {
  return workerState(settings, '01').imgPath;
}

function isNight(hour: number): boolean {
  return hour >= 22 || hour < 5;
}

/** A rest day or a statutory holiday, or the morning of one before work. */
function isDayOff(settings: Settings, now: Date, dayState: DayState): boolean {
  return dayState === 'holiday' || (dayState === 'before' && getPayDayKind(settings, now) !== 'workday');
}

/**
 * The worker state of the moment. The picture follows the clock through the working day: fixed
 * offsets from the start of work and of lunch, and the last half hour before the end of work.
 */
export function getWorkerState(settings: Settings, now: Date, dayState: DayState, slacking: boolean): WorkerState {
  const date = asDate(now);
  const hour = date.getHours();
  const minute = hour * 60 + date.getMinutes();
  const { workStart: start, workEnd: end, lunchStart } = settings;
  const sinceStart = minute - start;
  const lunchRule = settings.hasLunch && lunchStart >= start;
  const lunchOffset = lunchRule ? lunchStart - start : 180;

  let id: StateNumber;
  if (isNight(hour) || dayState === 'leave') id = '05';
  else if (isDayOff(settings, date, dayState)) id = '01';
  else if (slacking && dayState === 'working') id = '03';
  else if (minute >= end) id = '10';
  else if (minute >= end - 10) id = '09';
  else if (minute >= end - 30) id = '08';
  else if (sinceStart >= lunchOffset + 150) id = '07';
  else if (sinceStart >= lunchOffset + 90) id = '06';
  else if (sinceStart >= lunchOffset + 30) id = '05';
  else if (lunchRule && sinceStart >= lunchOffset) id = '04';
  else if (sinceStart >= 120) id = '03';
  else if (sinceStart >= 60) id = '02';
  else id = '01';
  return workerState(settings, id);
}

type Pool = readonly Readonly<Slogan>[];

function pool(...entries: [string, string][]): Pool {
  return Object.freeze(entries.map(([text, sub]) => Object.freeze({ text, sub })));
}

const NIGHT_POOL = pool(
  ['夜深了，早点休息呀～', '身体是赚钱的本钱，明天再战'],
  ['我知道，你已经很努力了～', '今天到此为止，剩下的交给明天'],
  ['别熬了，好好睡一觉吧', '你不是机器，休息也是努力的一部分'],
  ['这么晚还在忙吗？', '记得对自己温柔一点，先照顾好自己'],
  ['辛苦了，今天就到这里吧', '夜色这么深，该把时间还给自己了'],
);

const SLACKING_POOL = pool(
  ['摸鱼也是一种休息呀～', '偶尔偷个懒，才有力气走更远'],
  ['允许自己喘口气', '你已经做得很好了，别太紧绷'],
  ['这一刻，时间是你的', '放空一下，也是在给自己充电'],
  ['累了就歇会儿吧', '不用每一秒都逼自己往前冲'],
);

const AFTER_WORK_POOL = pool(
  ['辛苦啦，今天也努力了呢', '愿你的每一秒都被温柔以待'],
  ['下班快乐，好好放松一下', '今天辛苦了，回家好好歇歇'],
  ['今天的付出，都会变成明天的回报', '你值得所有好结果'],
  ['收工！记得吃顿好的犒劳自己', '努力了一天的你，辛苦了'],
  ['又扛过了一天，真棒', '别对自己太苛刻，你已经够好了'],
  ['把工作的烦恼留在公司吧', '剩下的时间，只属于你自己'],
);

const REST_DAY_POOL = pool(
  ['今天是休息日，尽情享受吧', '暂时放下工作的烦恼'],
  ['周末快乐，好好陪陪自己', '你值得一段不被打扰的时光'],
  ['休息不是偷懒，是在充电', '今天只做让自己开心的事'],
);

const LUNCH_POOL = pool(
  ['午休啦，金额先暂停一下～', '好好吃饭，下午继续赚'],
  ['该休息就休息', '午休不扣钱，放心睡会儿'],
  ['吃饱了才有力气赚钱', '午休时间，属于你自己'],
);

/** Index 0's second line carries the worker's state name. */
const STATE_LINE_PREFIX = '现在的状态：';

const WORKING_POOL = pool(
  ['专注工作的你最棒', STATE_LINE_PREFIX],
  ['每一秒都在为梦想加油', '慢慢来，比较快'],
  ['保持节奏，稳稳向前', '你走的每一步，都算数'],
  ['别急，一切都会好起来的', '你正在成为更好的自己'],
  ['今天也在认真生活呢', '这就已经很了不起了'],
);

const DRINK_REMINDER = '该喝水啦，补充水分';
const LONG_SITTING_REMINDER = '工作有点久啦';

const JOB_TIPS: Readonly<Record<JobKey, string>> = Object.freeze({
  office: '久坐伤身，站起来伸个懒腰吧',
  sales: '久坐伤身，站起来伸个懒腰吧',
  catering: '忙里偷闲，坐下歇歇脚吧',
  delivery: '忙里偷闲，坐下歇歇脚吧',
  transport: '忙里偷闲，坐下歇歇脚吧',
  construction: '注意安全，及时补充水分',
});

const LEAVE_REST_DATE_TEXT = '今天休息，好好放松';
const LEAVE_TEXT = '请假啦，好好休息';
const LEAVE_SUB = '调整状态，劳逸结合';

const EARLY_MORNING: Readonly<Slogan> = Object.freeze({ text: '早安，新的一天开始啦', sub: '出门注意安全，记得吃早餐' });
const BEFORE_WORK: Readonly<Slogan> = Object.freeze({ text: '准备开工了吗？', sub: '调整好状态，元气满满地上班' });
const FALLBACK: Readonly<Slogan> = Object.freeze({ text: '你的青春，每一秒都很值钱～', sub: '' });

/** Non-negative remainder; 0 for a value that is not a finite number. */
function indexIn(value: number, length: number): number {
  return Number.isFinite(value) ? ((Math.trunc(value) % length) + length) % length : 0;
}

function copy(slogan: Readonly<Slogan>): Slogan {
  return { text: slogan.text, sub: slogan.sub };
}

/** The pool's message for the day of the month. */
function pickByDay(messages: Pool, date: Date): Slogan {
  return copy(messages[indexIn(date.getDate(), messages.length)]);
}

function workingSlogan(settings: Settings, date: Date, stateName: string | undefined): Slogan {
  const n = date.getHours() * 60 + date.getMinutes() - settings.workStart;
  if (n > 0 && n % 50 < 5) return { text: DRINK_REMINDER, sub: JOB_TIPS[settings.jobType] };
  if (n >= 120 && n % 120 < 5) return { text: LONG_SITTING_REMINDER, sub: JOB_TIPS[settings.jobType] };
  const index = indexIn(Math.floor(n / 30), WORKING_POOL.length);
  if (index === 0) {
    return { text: WORKING_POOL[0].text, sub: stateName ? `${STATE_LINE_PREFIX}${stateName}` : '' };
  }
  return copy(WORKING_POOL[index]);
}

/**
 * The message of the moment: the night, slacking, after-work, leave, rest-day, before-work and
 * lunch messages in that order of precedence, and while working a reminder or a half-hourly one.
 */
export function getSlogan(
  settings: Settings,
  now: Date,
  dayState: DayState,
  stateName: string | undefined,
  slacking: boolean,
): Slogan {
  const date = asDate(now);
  const hour = date.getHours();
  if (isNight(hour)) return pickByDay(NIGHT_POOL, date);
  if (slacking) return pickByDay(SLACKING_POOL, date);
  if (dayState === 'after') return pickByDay(AFTER_WORK_POOL, date);
  if (dayState === 'leave') {
    const restDate = settings.restDates.includes(formatDateKey(date));
    return { text: restDate ? LEAVE_REST_DATE_TEXT : LEAVE_TEXT, sub: LEAVE_SUB };
  }
  if (isDayOff(settings, date, dayState)) return pickByDay(REST_DAY_POOL, date);
  if (dayState === 'before') return copy(hour < 9 ? EARLY_MORNING : BEFORE_WORK);
  if (dayState === 'lunch') return pickByDay(LUNCH_POOL, date);
  if (dayState === 'working') return workingSlogan(settings, date, stateName);
  return copy(FALLBACK);
}
