import { describe, expect, it, vi } from 'vitest';
import { buildMonthGrid, type DayProgress, type SalaryParams, type Settings, type WorkLog } from '../../../../src/engine';
import { createRecordAutoMinutes } from '../../../../src/ui/clock/auto-minutes';
import { chooseCell, todayCell } from '../../../../src/ui/clock/calendar-day';
import {
  dateLine,
  dayTag,
  earnedLabel,
  overtimeLine,
  progressPercent,
  progressText,
  statusText,
} from '../../../../src/ui/clock/home-model';
import { dismissThreshold, dragOffset } from '../../../../src/ui/shared/drag-to-dismiss.svelte';
import { buildIncomeBars, compactMoney, readTypedMinutes } from '../../../../src/ui/clock/income';
import { settingsOf } from '../../settings-of';

const settings = (over: Partial<SalaryParams> = {}): Settings => settingsOf(over);

const progress = (state: DayProgress['state'], workedMinutes: number): DayProgress => ({
  state,
  workedMinutes,
  workedSeconds: workedMinutes * 60,
  earnedAmount: 0,
});

describe('home screen texts', () => {
  it.each([
    ['leave', false, true, '今日休息'],
    ['leave', true, true, '今日休息'],
    ['leave', false, false, '请假中'],
    ['working', true, false, '摸鱼中'],
    ['after', true, false, '摸鱼中'],
    ['after', false, false, '下班了'],
    ['lunch', false, false, '午休中'],
    ['working', false, false, '上班中'],
    ['holiday', false, false, '休息日'],
    ['before', false, false, '未开始'],
  ] as const)('status of %s (slacking %s, rest day %s) reads %s', (state, slacking, rest, text) => {
    expect(statusText(state, slacking, rest)).toBe(text);
  });

  it.each([
    ['leave', '今日休息 · 暂停计薪'],
    ['after', '今日已赚'],
    ['lunch', '午休中 · 暂停累计'],
    ['working', '此刻已赚'],
    ['before', '此刻已赚'],
  ] as const)('earned label of %s reads %s', (state, text) => {
    expect(earnedLabel(state)).toBe(text);
  });

  it('writes the date line and the progress text', () => {
    expect(dateLine(new Date(2025, 11, 14, 10))).toBe('12月14日 周日');
    expect(dateLine(new Date(2026, 11, 14, 10))).toBe('12月14日 周一');
    expect(progressText(205, progressPercent(205, 480))).toBe('已工作 3小时25分钟 · 进度 43%');
    expect(progressText(0, progressPercent(0, 480))).toBe('已工作 0小时0分钟 · 进度 0%');
    expect(progressPercent(600, 480)).toBe(100);
    expect(progressPercent(30, 0)).toBe(0);
  });

  it.each([
    // A make-up working day, a statutory holiday, an ordinary Sunday, a Monday.
    [new Date(2026, 1, 14, 10), 'workday', '补班日'],
    [new Date(2026, 0, 1, 10), 'holiday', '法定节日'],
    [new Date(2026, 2, 8, 10), 'weekend', '休息日'],
    [new Date(2026, 2, 9, 10), 'weekday', '工作日'],
  ])('day tag of %s', (now, type, label) => {
    expect(dayTag(settings(), now)).toEqual({ type, label });
  });

  it.each([
    [{ monthlySalary: 0, hourlySalary: 40, salaryType: 'hourly' }, '今天加班，平时 1.5 倍 · ¥60.000/时，打开后计时'],
    [
      { salaryType: 'hourly', hourlySalary: 40, overtimeHours: 2.5 },
      '今天加班（2.5小时），平时 1.5 倍 · ¥60.000/时，打开后计时',
    ],
    [{ overtimeType: 'hour', overtimeHourly: 50, overtimeHours: 2 }, '今天加班（2小时），按小时 ¥50/时'],
    [{ overtimeType: 'hour', overtimeHourly: 0 }, '请先在设置填写大于 0 的加班时薪'],
  ] as const)('overtime line for %o', (over, text) => {
    expect(overtimeLine(settings(over as Partial<SalaryParams>), new Date(2026, 2, 9, 10))).toBe(text);
  });

  it('names the holiday and rest-day multipliers', () => {
    const s = settings({ salaryType: 'hourly', hourlySalary: 40, holidayOvertimeRate: 3.5 });
    expect(overtimeLine(s, new Date(2026, 0, 1, 10))).toBe('今天加班，法定节日 3.5 倍 · ¥140.000/时，打开后计时');
    expect(overtimeLine(s, new Date(2026, 2, 8, 10))).toBe('今天加班，休息日 2 倍 · ¥80.000/时，打开后计时');
  });
});

describe('today in the work-day calendar', () => {
  it.each([
    ['a make-up working day with a typed day', new Date(2026, 1, 14, 10), { minutes: 95, updatedAt: 1 }],
    ['a statutory holiday without an entry', new Date(2026, 1, 16, 10), undefined],
    ['an ordinary Sunday with no minutes', new Date(2026, 2, 15, 10), { minutes: 0, updatedAt: 1 }],
  ] as const)('is the grid\'s cell of today on %s', (_name, now, entry) => {
    const log: WorkLog = entry ? { [`${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`]: entry } : {};
    const gridToday = buildMonthGrid(now.getFullYear(), now.getMonth() + 1, log, now, settings()).find((cell) => cell.isToday);
    expect(todayCell(now, settings(), entry)).toEqual(chooseCell(gridToday!));
  });
});

describe('recordAutoMinutes', () => {
  it('samples once per change of whole minutes, only while working or after work', () => {
    const record = vi.fn();
    const sample = createRecordAutoMinutes(record);
    const at = new Date(2026, 2, 9, 19, 0);
    sample(progress('before', 0), at);
    sample(progress('lunch', 180), at);
    sample(progress('holiday', 30), at);
    sample(progress('working', 0), at);
    expect(record).not.toHaveBeenCalled();
    sample(progress('after', 480), at);
    sample(progress('after', 480), at);
    sample(progress('after', 480.2), at);
    expect(record).toHaveBeenCalledTimes(1);
    expect(record).toHaveBeenLastCalledWith(at, 480, true);
    sample(progress('working', 480.6), at);
    expect(record).toHaveBeenLastCalledWith(at, 481, true);
  });

  it('writes the first sample of a new day even with the same minutes', () => {
    const record = vi.fn();
    const sample = createRecordAutoMinutes(record);
    sample(progress('after', 480), new Date(2026, 2, 9, 23, 59));
    sample(progress('after', 480), new Date(2026, 2, 10, 0, 0));
    expect(record).toHaveBeenCalledTimes(2);
    expect((record.mock.calls[1][0] as Date).getDate()).toBe(10);
  });
});

describe('income chart', () => {
  it.each([
    [12345, '¥1.2w'],
    [1500, '¥1.5k'],
    [999.6, '¥1000'],
    [9999.99, '¥10.0k'],
    [86.4, '¥86'],
    [0, '¥0'],
    [1.5e25, '¥1500000000000000000000.0w'],
    [Number.POSITIVE_INFINITY, '¥0'],
    [Number.NaN, '¥0'],
  ])('compactMoney(%s) is %s', (amount, text) => {
    expect(compactMoney(amount)).toBe(text);
  });

  const entry = (minutes: number, regularHourly: number | null, manual = true) => ({
    minutes,
    updatedAt: 0,
    ...(regularHourly === null
      ? {}
      : { billing: { regularHourly, overtimeHourly: regularHourly, rest: false, dailyMinutes: 480, manual } }),
  });

  it('draws every day at least 2 % once a day earned something', () => {
    // 400 on the 2nd, 3 on the 3rd; today the 10th at 08:00, before work.
    const log: WorkLog = { '2026-03-02': entry(480, 50), '2026-03-03': entry(6, 30) };
    const chart = buildIncomeBars(settings({ monthlySalary: 8000 }), new Date(2026, 2, 10, 8, 0), log, 0);
    expect(chart.monthTitle).toBe('2026年3月');
    expect(chart.bars).toHaveLength(31);
    expect(chart.bars[1]).toMatchObject({ day: 2, key: '2026-03-02', minutes: 480, amount: 400, percent: 100, hasWork: true });
    expect(chart.bars[1].amountText).toBe('¥400');
    expect(chart.bars[2]).toMatchObject({ amount: 3, percent: 2 });
    expect(chart.bars[20]).toMatchObject({ amount: 0, percent: 2, hasWork: false });
    expect(chart.bars[9].isToday).toBe(true);
    expect(chart.totalText).toBe('403.00');
  });

  it('draws nothing in a month without income, and marks estimated past days', () => {
    const empty = buildIncomeBars(settings(), new Date(2026, 2, 10, 8, 0), {}, 0);
    expect(empty.bars.every((b) => b.percent === 0)).toBe(true);
    expect(empty.totalText).toBe('0.00');

    const chart = buildIncomeBars(
      settings({ salaryType: 'hourly', hourlySalary: 30 }),
      new Date(2026, 2, 10, 8, 0),
      { '2026-03-04': entry(120, null) },
      0,
    );
    expect(chart.bars[3].amountText).toBe('≈¥60');
  });

  it('draws a day priced beyond what a number holds as a day without income, beside sound days', () => {
    const huge = { minutes: 1440, updatedAt: 0, billing: { regularHourly: Number.MAX_VALUE, overtimeHourly: Number.MAX_VALUE, rest: false, dailyMinutes: 480, manual: true } };
    const log: WorkLog = { '2026-03-02': entry(480, 50), '2026-03-03': huge, '2026-03-04': huge };
    const chart = buildIncomeBars(settings({ monthlySalary: 8000 }), new Date(2026, 2, 10, 8, 0), log, 0);
    expect(chart.bars[1]).toMatchObject({ amount: 400, percent: 100, hasWork: true, amountText: '¥400' });
    expect(chart.bars[2]).toMatchObject({ amount: 0, percent: 2, hasWork: false });
    expect(chart.bars.every((b) => Number.isInteger(b.percent))).toBe(true);
    expect(chart.totalText).toBe('400.00');
  });
});

describe('drag to dismiss', () => {
  it.each([
    [300, 170, true],
    [300, 160, false],
    [300, -50, false],
    [600, 250, false],
    [600, 251, true],
  ])('a %s px panel moved %s px closes: %s', (height, dy, closes) => {
    expect(dragOffset(dy) > dismissThreshold(height)).toBe(closes);
  });
});

describe('typed hours of the income editor', () => {
  it.each<[string, number | null]>([
    ['8', 480],
    ['7.5', 450],
    ['8小时', 480],
    ['  6', 360],
    ['24', 1440],
    ['23.99', 1439],
    ['24.01', null],
    ['25', null],
    ['100', null],
    ['0', null],
    ['-1', null],
    ['abc', null],
    ['', null],
    ['Infinity', null],
  ])('%s gives %s', (text, minutes) => {
    expect(readTypedMinutes(text)).toBe(minutes);
  });
});
