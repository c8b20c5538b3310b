import { describe, expect, it } from 'vitest';
import type { SalaryParams, Settings } from '../../../src/engine/settings';
import { computeDayProgressByMinute, type DayState } from '../../../src/engine/progress';
import { getFallbackPicture, getSlogan, getWorkerState } from '../../../src/engine/worker';
import { settingsFromNothing, settingsOf } from '../settings-of';

function settings(overrides: Partial<SalaryParams> = {}): Settings {
  return settingsOf({ monthlySalary: 10000, ...overrides });
}

/** Wednesday 2026-03-04, an ordinary working day. */
function wed(h: number, m = 0, s = 0): Date {
  return new Date(2026, 2, 4, h, m, s);
}
/** Sunday 2026-03-15, an ordinary rest day. */
function sun(h: number, m = 0): Date {
  return new Date(2026, 2, 15, h, m);
}
/** Monday 2026-02-16, a statutory holiday. */
function statutory(h: number, m = 0): Date {
  return new Date(2026, 1, 16, h, m);
}

/** The picture the home screen shows: the day state comes from the minute progress, as it does there. */
function pictureAt(p: Settings, now: Date, slacking = false): string {
  return getWorkerState(p, now, computeDayProgressByMinute(p, now, 0).state, slacking).id;
}

function minutesOfDay(date: Date): Date[] {
  return Array.from({ length: 24 * 60 }, (_, i) => new Date(date.getFullYear(), date.getMonth(), date.getDate(), 0, i));
}

describe('worker picture through an office working day', () => {
  it.each<[string, Date, string]>([
    ['midnight', wed(0, 0), '05'],
    ['04:59', wed(4, 59), '05'],
    ['05:00', wed(5, 0), '01'],
    ['09:00, the start of work', wed(9, 0), '01'],
    ['09:59', wed(9, 59), '01'],
    ['10:00', wed(10, 0), '02'],
    ['10:59', wed(10, 59), '02'],
    ['11:00', wed(11, 0), '03'],
    ['11:59', wed(11, 59), '03'],
    ['12:00, the start of lunch', wed(12, 0), '04'],
    ['12:29', wed(12, 29), '04'],
    ['12:30', wed(12, 30), '05'],
    ['13:29', wed(13, 29), '05'],
    ['13:30', wed(13, 30), '06'],
    ['14:29', wed(14, 29), '06'],
    ['14:30', wed(14, 30), '07'],
    ['17:29', wed(17, 29), '07'],
    ['17:30', wed(17, 30), '08'],
    ['17:49', wed(17, 49), '08'],
    ['17:50', wed(17, 50), '09'],
    ['17:59:59', wed(17, 59, 59), '09'],
    ['18:00, the end of work', wed(18, 0), '10'],
    ['21:59', wed(21, 59), '10'],
    ['22:00', wed(22, 0), '05'],
  ])('%s shows %s', (_name, now, id) => {
    expect(pictureAt(settings(), now)).toBe(id);
  });

  it('gives the state name and the picture path of the job and gender', () => {
    expect(getWorkerState(settings(), wed(8), 'before', false)).toEqual({
      id: '01',
      name: '精神满满',
      imgPath: '/assets/workers/office/01-男-精神满满.webp',
    });
    expect(getWorkerState(settings({ jobType: 'delivery', gender: '女' }), wed(18, 30), 'after', false)).toEqual({
      id: '10',
      name: '下班了开心',
      imgPath: '/assets/workers/delivery/10-女-下班了开心.webp',
    });
  });

  it('shows the end-of-day picture during overtime too', () => {
    const p = settings({ isOvertime: true });
    expect(computeDayProgressByMinute(p, wed(20)).state).toBe('after');
    expect(pictureAt(p, wed(20))).toBe('10');
  });
});

describe('worker picture without a lunch rule', () => {
  const noLunch = settings({ workStart: '10:00', workEnd: '21:00', hasLunch: false });

  it.each<[string, Date, string]>([
    ['11:00', wed(11, 0), '02'],
    ['12:00', wed(12, 0), '03'],
    ['13:00, three hours in', wed(13, 0), '03'],
    ['13:29', wed(13, 29), '03'],
    ['13:30', wed(13, 30), '05'],
    ['14:30', wed(14, 30), '06'],
    ['15:30', wed(15, 30), '07'],
    ['20:30', wed(20, 30), '08'],
    ['20:50', wed(20, 50), '09'],
    ['21:00', wed(21, 0), '10'],
  ])('%s shows %s', (_name, now, id) => {
    expect(pictureAt(noLunch, now)).toBe(id);
  });

  it.each<[string, Settings]>([
    ['hasLunch false', noLunch],
    ['a lunch that starts before workStart', settings({ workStart: '09:00', lunchStart: '08:00', lunchEnd: '09:30' })],
  ])('never shows the eating picture with %s', (_name, p) => {
    const ids = new Set(minutesOfDay(wed(0)).map((now) => pictureAt(p, now)));
    expect([...ids].sort()).toEqual(['01', '02', '03', '05', '06', '07', '08', '09', '10']);
  });

  it('uses a three-hour offset when lunch starts before work', () => {
    const early = settings({ workStart: '09:00', lunchStart: '08:00', lunchEnd: '08:30' });
    expect(pictureAt(early, wed(12, 0))).toBe('03');
    expect(pictureAt(early, wed(12, 30))).toBe('05');
  });

  it('counts a lunch that starts exactly at workStart', () => {
    const p = settings({ workStart: '09:00', lunchStart: '09:00', lunchEnd: '10:00' });
    expect(getWorkerState(p, wed(9, 0), 'before', false).id).toBe('04');
    expect(getWorkerState(p, wed(9, 30), 'lunch', false).id).toBe('05');
  });
});

describe('worker picture on days off, while slacking and on leave', () => {
  it('shows the energetic picture all day on a rest day without overtime', () => {
    for (const now of minutesOfDay(sun(0))) {
      const hour = now.getHours();
      expect(pictureAt(settings(), now)).toBe(hour >= 22 || hour < 5 ? '05' : '01');
    }
  });

  it.each<[string, Date, string]>([
    ['a rest day before work', sun(8), '01'],
    ['a statutory holiday before work', statutory(8, 59), '01'],
    ['a rest day after three hours of overtime', sun(12, 0), '04'],
    ['a rest day at 10:30 of overtime', sun(10, 30), '02'],
  ])('with overtime on %s shows %s', (_name, now, id) => {
    expect(pictureAt(settings({ isOvertime: true }), now)).toBe(id);
  });

  it.each<[string, Date, DayState, string]>([
    ['working', wed(10, 30), 'working', '03'],
    ['working late in the afternoon', wed(17, 55), 'working', '03'],
    ['at lunch (the clock decides)', wed(12, 10), 'lunch', '04'],
    ['after work', wed(18, 30), 'after', '10'],
    ['before work', wed(8, 30), 'before', '01'],
    ['at night', wed(22, 30), 'after', '05'],
    ['on a rest day', sun(15), 'holiday', '01'],
  ])('slacking while %s shows %s', (_name, now, state, id) => {
    expect(getWorkerState(settings(), now, state, true).id).toBe(id);
  });

  it.each([wed(5), wed(10), wed(12, 15), wed(17, 55), wed(18, 30), sun(14)])('shows the resting picture on leave at %s', (now) => {
    expect(getWorkerState(settings({ isLeave: true }), now, 'leave', false).id).toBe('05');
    expect(pictureAt(settings({ restDates: ['2026-03-04', '2026-03-15'] }), now)).toBe('05');
  });
});

describe('worker picture paths', () => {
  it.each<[string, Partial<SalaryParams>, string]>([
    ['a female worker', { gender: '女' }, '/assets/workers/office/07-女-工作中.webp'],
    ['a gender that is not 女', { gender: 'x' as SalaryParams['gender'] }, '/assets/workers/office/07-男-工作中.webp'],
    ['a missing gender', { gender: undefined as unknown as SalaryParams['gender'] }, '/assets/workers/office/07-男-工作中.webp'],
    ['an empty job type', { jobType: '' as SalaryParams['jobType'] }, '/assets/workers/office/07-男-工作中.webp'],
    ['the construction job', { jobType: 'construction', gender: '女' }, '/assets/workers/construction/07-女-工作中.webp'],
  ])('%s', (_name, overrides, path) => {
    expect(getWorkerState(settings(overrides), wed(15), 'working', false).imgPath).toBe(path);
  });

  it('falls back to the job and gender picture of state 01', () => {
    expect(getFallbackPicture(settings({ jobType: 'sales', gender: '女' }))).toBe('/assets/workers/sales/01-女-精神满满.webp');
    expect(getFallbackPicture(settings({ jobType: '' as never }))).toBe('/assets/workers/office/01-男-精神满满.webp');
  });
});

describe('messages', () => {
  const NIGHT_2 = { text: '别熬了，好好睡一觉吧', sub: '你不是机器，休息也是努力的一部分' };

  it.each<[string, Date, DayState, boolean, Partial<SalaryParams>, { text: string; sub: string }]>([
    // night: the day of the month picks from five
    ['the 7th at 23:00', new Date(2026, 2, 7, 23, 0), 'holiday', false, {}, NIGHT_2],
    ['22:00 on leave', new Date(2026, 2, 7, 22, 0), 'leave', false, { isLeave: true }, NIGHT_2],
    ['04:59 while slacking', new Date(2026, 2, 7, 4, 59), 'holiday', true, {}, NIGHT_2],
    ['the 10th at 01:00', new Date(2026, 2, 10, 1, 0), 'before', false, {}, { text: '夜深了，早点休息呀～', sub: '身体是赚钱的本钱，明天再战' }],
    // slacking: four messages, whatever the day state
    ['slacking on the 4th', wed(10, 30), 'working', true, {}, { text: '摸鱼也是一种休息呀～', sub: '偶尔偷个懒，才有力气走更远' }],
    ['slacking at lunch on the 4th', wed(12, 10), 'lunch', true, {}, { text: '摸鱼也是一种休息呀～', sub: '偶尔偷个懒，才有力气走更远' }],
    ['slacking on the 15th (a rest day)', sun(15), 'holiday', true, {}, { text: '累了就歇会儿吧', sub: '不用每一秒都逼自己往前冲' }],
    ['slacking at 21:59', wed(21, 59), 'after', true, {}, { text: '摸鱼也是一种休息呀～', sub: '偶尔偷个懒，才有力气走更远' }],
    // after work: six messages
    ['after work on the 31st', new Date(2026, 2, 31, 19, 0), 'after', false, {}, { text: '下班快乐，好好放松一下', sub: '今天辛苦了，回家好好歇歇' }],
    ['after work on the 4th', wed(18, 0), 'after', false, {}, { text: '又扛过了一天，真棒', sub: '别对自己太苛刻，你已经够好了' }],
    ['after work on the 9th', new Date(2026, 2, 9, 18, 0), 'after', false, {}, { text: '收工！记得吃顿好的犒劳自己', sub: '努力了一天的你，辛苦了' }],
    // leave
    ['leave on a marked rest date', wed(10), 'leave', false, { restDates: ['2026-03-04'] }, { text: '今天休息，好好放松', sub: '调整状态，劳逸结合' }],
    ['leave by the leave flag', wed(10), 'leave', false, { isLeave: true, restDates: ['2026-03-05'] }, { text: '请假啦，好好休息', sub: '调整状态，劳逸结合' }],
    // rest days: three messages
    ['a rest day on the 15th', sun(15), 'holiday', false, {}, { text: '今天是休息日，尽情享受吧', sub: '暂时放下工作的烦恼' }],
    ['before overtime on a rest day', sun(8), 'before', false, { isOvertime: true }, { text: '今天是休息日，尽情享受吧', sub: '暂时放下工作的烦恼' }],
    ['before work on a statutory holiday (the 16th)', statutory(8), 'before', false, { isOvertime: true }, { text: '周末快乐，好好陪陪自己', sub: '你值得一段不被打扰的时光' }],
    // before work on a working day
    ['08:59 before work', wed(8, 59), 'before', false, {}, { text: '早安，新的一天开始啦', sub: '出门注意安全，记得吃早餐' }],
    ['05:00 before work', wed(5, 0), 'before', false, {}, { text: '早安，新的一天开始啦', sub: '出门注意安全，记得吃早餐' }],
    ['09:00 before work', wed(9, 0), 'before', false, {}, { text: '准备开工了吗？', sub: '调整好状态，元气满满地上班' }],
    // lunch: three messages
    ['lunch on the 4th', wed(12, 30), 'lunch', false, {}, { text: '该休息就休息', sub: '午休不扣钱，放心睡会儿' }],
    ['lunch on the 15th', new Date(2026, 3, 15, 12, 30), 'lunch', false, {}, { text: '午休啦，金额先暂停一下～', sub: '好好吃饭，下午继续赚' }],
    // a state the rules do not name
    ['an unknown day state', wed(10), 'unknown' as DayState, false, {}, { text: '你的青春，每一秒都很值钱～', sub: '' }],
  ])('%s', (_name, now, state, slacking, overrides, expected) => {
    expect(getSlogan(settings(overrides), now, state, '工作中', slacking)).toEqual(expected);
  });
});

describe('messages while working', () => {
  const OFFICE_TIP = '久坐伤身，站起来伸个懒腰吧';
  const drink = (sub = OFFICE_TIP) => ({ text: '该喝水啦，补充水分', sub });
  const long = { text: '工作有点久啦', sub: OFFICE_TIP };
  const pool0 = { text: '专注工作的你最棒', sub: '现在的状态：努力工作' };
  const pool1 = { text: '每一秒都在为梦想加油', sub: '慢慢来，比较快' };
  const pool3 = { text: '别急，一切都会好起来的', sub: '你正在成为更好的自己' };
  const pool4 = { text: '今天也在认真生活呢', sub: '这就已经很了不起了' };

  it.each<[string, Date, { text: string; sub: string }]>([
    ['09:01, the first minute', wed(9, 1), drink()],
    ['09:04', wed(9, 4), drink()],
    ['09:05', wed(9, 5), pool0],
    ['09:29', wed(9, 29), pool0],
    ['09:30', wed(9, 30), pool1],
    ['09:50', wed(9, 50), drink()],
    ['09:54', wed(9, 54), drink()],
    ['09:55', wed(9, 55), pool1],
    ['11:00 (n = 120)', wed(11, 0), long],
    ['11:04', wed(11, 4), long],
    ['11:05', wed(11, 5), pool4],
    ['13:20 (n = 260)', wed(13, 20), pool3],
    ['13:20:59, seconds ignored', wed(13, 20, 59), pool3],
    ['14:30 (n = 330)', wed(14, 30), pool1],
  ])('%s', (_name, now, expected) => {
    expect(getSlogan(settings(), now, 'working', '努力工作', false)).toEqual(expected);
  });

  it('lets the drink reminder take a minute that the two-hour one also claims', () => {
    const p = settings({ workStart: '10:00', workEnd: '22:00' });
    expect(getSlogan(p, wed(20, 0), 'working', '工作中', false)).toEqual(drink());
    expect(getSlogan(p, wed(12, 0), 'working', '工作中', false)).toEqual(long);
  });

  it.each<[SalaryParams['jobType'] | '', string]>([
    ['office', OFFICE_TIP],
    ['sales', OFFICE_TIP],
    ['catering', '忙里偷闲，坐下歇歇脚吧'],
    ['delivery', '忙里偷闲，坐下歇歇脚吧'],
    ['transport', '忙里偷闲，坐下歇歇脚吧'],
    ['construction', '注意安全，及时补充水分'],
    // A job type that is none of the six keys reads as the default job, as the repair makes it.
    ['', OFFICE_TIP],
  ])('gives the %s job its tip', (jobType, tip) => {
    const p = settings({ jobType: jobType as SalaryParams['jobType'] });
    expect(getSlogan(p, wed(9, 2), 'working', '工作中', false)).toEqual(drink(tip));
    expect(getSlogan(p, wed(13, 2), 'working', '工作中', false)).toEqual({ text: '工作有点久啦', sub: tip });
  });

  it.each<[string, string | undefined, string]>([
    ['a state name', '困', '现在的状态：困'],
    ['an empty state name', '', ''],
    ['no state name', undefined, ''],
  ])('puts %s in the first working message', (_name, stateName, sub) => {
    expect(getSlogan(settings(), wed(9, 10), 'working', stateName, false)).toEqual({ text: '专注工作的你最棒', sub });
  });

  it('gives a fresh record at every call', () => {
    const first = getSlogan(settings(), wed(12, 30), 'lunch', '吃饭', false);
    first.text = 'changed';
    expect(getSlogan(settings(), wed(12, 30), 'lunch', '吃饭', false).text).toBe('该休息就休息');
  });
});

describe('damaged input', () => {
  it('never fails on an invalid clock or an empty record', () => {
    const invalid = new Date(Number.NaN);
    expect(getWorkerState(settingsFromNothing({}), invalid, 'working', false).imgPath).toBe('/assets/workers/office/01-男-精神满满.webp');
    expect(getSlogan(settingsFromNothing({}), invalid, 'working', '', false)).toEqual({ text: '专注工作的你最棒', sub: '' });
    expect(getSlogan(settingsFromNothing(null), invalid, 'after', '', false)).toEqual({ text: '辛苦啦，今天也努力了呢', sub: '愿你的每一秒都被温柔以待' });
  });
});
