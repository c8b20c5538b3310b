import { describe, expect, it, vi } from 'vitest';
import fc from 'fast-check';
import {
  DEFAULT_PARAMS,
  MAX_RECORD_DEPTH,
  buildWorkLogEntry,
  getMonthSummary,
  nestsWithin,
  type SalaryParams,
  type Settings,
} from '../../../src/engine';
import { isWishItem } from '../../../src/store/wish';
import { keepTurnText } from '../../../src/store/json-text';
import { DEEP_CASES, deepValue } from '../../deep-values';
import {
  isSettingsRecord,
  isValidDateKey,
  isValidExtraIncome,
  isWorkLogEntry,
  parseTimeToMinutes,
  readableWorkLog,
  sanitizeParams,
  toSettings,
  validateParams,
} from '../../../src/store/validate';

const defaults = DEFAULT_PARAMS as SalaryParams;

function record(changes: Record<string, unknown>): Record<string, unknown> {
  return { ...structuredClone(defaults), ...changes };
}

const goodItem = { id: '1735000000000', amount: 200, note: '奖金', date: '2025-03-01' };

describe('isValidDateKey', () => {
  it.each([
    ['2024-02-29', true],
    ['2000-02-29', true],
    ['0000-01-01', true],
    ['0000-02-29', true],
    ['9999-12-31', true],
    ['2025-12-31', true],
    ['1900-02-29', false],
    ['2025-02-29', false],
    ['2025-02-30', false],
    ['2025-04-31', false],
    ['2025-13-01', false],
    ['2025-00-10', false],
    ['2025-01-00', false],
    ['2025-4-01', false],
    ['2025-04-01 ', false],
    [' 2025-04-01', false],
    ['２０２５-04-01', false],
    ['2025/04/01', false],
  ])('%j gives %s', (value, expected) => {
    expect(isValidDateKey(value)).toBe(expected);
  });

  it.each([[20250401], [null], [undefined], [['2025-04-01']], [{}]])('the non-text %j gives false', (value) => {
    expect(isValidDateKey(value)).toBe(false);
  });
});

describe('isValidExtraIncome', () => {
  it.each([
    ['a plain item', goodItem, true],
    ['amount 0', { ...goodItem, amount: 0 }, true],
    ['amount at the limit', { ...goodItem, amount: 1000000000 }, true],
    ['an empty note', { ...goodItem, note: '' }, true],
    ['an id of 128 units', { ...goodItem, id: 'x'.repeat(128) }, true],
    ['further members', { ...goodItem, source: 'app' }, true],
    ['amount above the limit', { ...goodItem, amount: 1000000000.5 }, false],
    ['a negative amount', { ...goodItem, amount: -1 }, false],
    ['an amount as text', { ...goodItem, amount: '200' }, false],
    ['an infinite amount', { ...goodItem, amount: Infinity }, false],
    ['an id of 129 units', { ...goodItem, id: 'x'.repeat(129) }, false],
    ['a note of 1001 units', { ...goodItem, note: 'n'.repeat(1001) }, false],
    ['a numeric id', { ...goodItem, id: 1 }, false],
    ['no note', { id: '1', amount: 1, date: '2025-03-01' }, false],
    ['an impossible date', { ...goodItem, date: '2025-02-30' }, false],
    ['null', null, false],
    ['a list', [goodItem], false],
    ['a text', 'item', false],
  ])('%s', (_name, value, expected) => {
    expect(isValidExtraIncome(value)).toBe(expected);
  });

  it('counts UTF-16 code units, so 64 astral characters are an id of 128', () => {
    expect(isValidExtraIncome({ ...goodItem, id: '😀'.repeat(64) })).toBe(true);
    expect(isValidExtraIncome({ ...goodItem, note: '😀'.repeat(501) })).toBe(false);
  });
});

describe('validateParams', () => {
  it('accepts the defaults', () => {
    expect(validateParams(defaults)).toBeNull();
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['an unknown job type', { jobType: 'pilot' }, '计薪方式、排班或形象选项无效'],
    ['a missing salary type', { salaryType: undefined }, '计薪方式、排班或形象选项无效'],
    ['a gender outside the two', { gender: 'male' }, '计薪方式、排班或形象选项无效'],
    ['a schedule in other case', { scheduleType: 'Double' }, '计薪方式、排班或形象选项无效'],
    ['an overtime type outside the two', { overtimeType: 'fixed' }, '计薪方式、排班或形象选项无效'],
    ['a switch held as text', { hasLunch: 'true' }, '开关状态无效'],
    ['a leave flag of 0', { isLeave: 0 }, '开关状态无效'],
    ['a null overtime switch', { isOvertime: null }, '开关状态无效'],
    ['a negative salary', { monthlySalary: -1 }, '工资、工时和倍率须为有效的非负数字'],
    ['a salary as text', { monthlySalary: '8000' }, '工资、工时和倍率须为有效的非负数字'],
    ['a rate above the limit', { holidayOvertimeRate: 1000000001 }, '工资、工时和倍率须为有效的非负数字'],
    ['an overtime limit of NaN', { overtimeHours: Number.NaN }, '工资、工时和倍率须为有效的非负数字'],
    ['one hour digit', { lunchStart: '9:30' }, '请输入有效的工作与午休时间'],
    ['one hour digit without lunch', { lunchStart: '9:30', hasLunch: false }, '请输入有效的工作与午休时间'],
    ['hour 24', { workEnd: '24:00' }, '请输入有效的工作与午休时间'],
    ['minute 60', { workStart: '08:60' }, '请输入有效的工作与午休时间'],
    ['seconds', { workStart: '08:00:00' }, '请输入有效的工作与午休时间'],
    ['equal start and end', { workStart: '09:00', workEnd: '09:00' }, '下班时间须晚于上班时间，当前暂不支持跨夜班'],
    ['a night shift', { workStart: '22:00', workEnd: '06:00' }, '下班时间须晚于上班时间，当前暂不支持跨夜班'],
    ['lunch ending first', { lunchStart: '13:00', lunchEnd: '12:00' }, '午休结束时间须晚于开始时间'],
    ['an empty lunch', { lunchStart: '12:00', lunchEnd: '12:00' }, '午休结束时间须晚于开始时间'],
    ['pay day 0', { payDay: 0 }, '发薪日须为1到31日'],
    ['pay day 32', { payDay: 32 }, '发薪日须为1到31日'],
    ['pay day 15.5', { payDay: 15.5 }, '发薪日须为1到31日'],
    ['pay day as text', { payDay: '15' }, '发薪日须为1到31日'],
    ['an impossible join date', { joinDate: '2025-02-30' }, '入职日期无效'],
    ['a null join date', { joinDate: null }, '入职日期无效'],
    ['null rest dates', { restDates: null }, '休息日期无效或数量超过上限'],
    ['a bad rest date', { restDates: ['2025-01-01', '2025-1-2'] }, '休息日期无效或数量超过上限'],
    ['rest dates as text', { restDates: '2025-01-01' }, '休息日期无效或数量超过上限'],
    ['3661 rest dates', { restDates: Array(3661).fill('2025-01-01') }, '休息日期无效或数量超过上限'],
    ['no extra income', { extraIncome: undefined }, '外快记录格式无效'],
    ['a bad extra-income item', { extraIncome: [goodItem, { ...goodItem, amount: -5 }] }, '外快记录格式无效'],
    ['10001 extra-income items', { extraIncome: Array(10001).fill(goodItem) }, '外快记录格式无效'],
  ])('refuses %s', (_name, changes, message) => {
    expect(validateParams(record(changes))).toBe(message);
  });

  it.each<[string, Record<string, unknown>]>([
    ['reversed lunch times without lunch', { hasLunch: false, lunchStart: '13:00', lunchEnd: '12:00' }],
    ['an empty join date', { joinDate: '' }],
    ['a future join date', { joinDate: '2099-01-01' }],
    ['3660 rest dates with duplicates', { restDates: Array(3660).fill('2025-01-01') }],
    ['10000 extra-income items', { extraIncome: Array(10000).fill(goodItem) }],
    ['lunch outside the working day', { lunchStart: '19:00', lunchEnd: '20:00' }],
    ['overtime on at a fixed rate of 0', { isOvertime: true, overtimeType: 'hour', overtimeHourly: 0 }],
    ['members that are not fields', { theme: 1, restDates: [] }],
    ['numbers at both limits', { monthlySalary: 0, yearlyBonus: 1000000000, payDay: 31 }],
  ])('accepts %s', (_name, changes) => {
    expect(validateParams(record(changes))).toBeNull();
  });

  it('reports the first failing rule only', () => {
    expect(validateParams(record({ jobType: 'pilot', monthlySalary: -1, payDay: 0 }))).toBe('计薪方式、排班或形象选项无效');
    expect(validateParams(record({ monthlySalary: -1, workStart: 'x', payDay: 0 }))).toBe('工资、工时和倍率须为有效的非负数字');
    expect(validateParams(record({ workEnd: '08:00', extraIncome: null }))).toBe('下班时间须晚于上班时间，当前暂不支持跨夜班');
  });

  it.each([[null], [[]], ['text'], [42]])('refuses the non-record %j with the first message', (value) => {
    expect(validateParams(value)).toBe('计薪方式、排班或形象选项无效');
  });
});

describe('extra-income records checked again at every save', () => {
  const LIMIT_MESSAGE = '外快记录格式无效';
  const many = (count: number) =>
    Array.from({ length: count }, (_, i) => ({ id: String(1_600_000_000_000 + i), amount: i % 997, note: `第${i}笔`, date: '2024-05-01' }));

  it.each<[string, (item: Record<string, unknown>) => void]>([
    ['an amount below 0', (item) => (item.amount = -1)],
    ['an amount that is not a number', (item) => (item.amount = Number.NaN)],
    ['an amount as text', (item) => (item.amount = '5')],
    ['a numeric id', (item) => (item.id = 5)],
    ['an id of 129 units', (item) => (item.id = 'x'.repeat(129))],
    ['no note', (item) => delete item.note],
    ['a note of 1001 units', (item) => (item.note = 'n'.repeat(1001))],
    ['an impossible date', (item) => (item.date = '2024-02-30')],
    ['a date of another shape', (item) => (item.date = '2024-5-01')],
  ])('refuses a record changed after it was found valid: %s', (_name, damage) => {
    const items: Record<string, unknown>[] = many(50);
    const settings = record({ extraIncome: items });
    expect(validateParams(settings)).toBeNull();
    damage(items[17]);
    expect(validateParams(settings)).toBe(LIMIT_MESSAGE);
    // The same record in a list of its own is refused too.
    expect(validateParams(record({ extraIncome: [items[17]] }))).toBe(LIMIT_MESSAGE);
  });

  it.each([0, 4_999, 9_999])('refuses a damaged record at position %i next to 9,999 valid ones found valid before', (at) => {
    const valid = many(9_999);
    expect(validateParams(record({ extraIncome: valid }))).toBeNull();
    const damaged = { ...valid[Math.min(at, valid.length - 1)], amount: -5 };
    const list = [...valid.slice(0, at), damaged, ...valid.slice(at)];
    expect(validateParams(record({ extraIncome: list }))).toBe(LIMIT_MESSAGE);
    expect(validateParams(record({ extraIncome: [...valid, { ...valid[0] }] }))).toBeNull();
  });

  it.each<[string, unknown]>([
    ['null', null],
    ['a list with the members of a record', Object.assign([], { id: '1', amount: 1, note: '', date: '2024-05-01' })],
    ['a text', 'item'],
  ])('refuses a record replaced by %s at a position found valid before', (_name, replacement) => {
    const list: unknown[] = many(10);
    expect(validateParams(record({ extraIncome: list }))).toBeNull();
    list[3] = replacement;
    expect(validateParams(record({ extraIncome: list }))).toBe(LIMIT_MESSAGE);
  });

  it('refuses records lacking the four members at positions never checked before', async () => {
    vi.resetModules();
    const fresh = await import('../../../src/store/validate');
    for (const list of [[{}], [goodItem, {}], [{ ...goodItem }, { other: 1 }], [{}, {}, {}]]) {
      expect(fresh.validateParams(record({ extraIncome: list }))).toBe(LIMIT_MESSAGE);
    }
  });

  it('skips the holes of a sparse list, as before', () => {
    // eslint-disable-next-line no-sparse-arrays
    const sparse = [, goodItem, , { ...goodItem, amount: -1 }];
    expect(validateParams(record({ extraIncome: sparse.slice(0, 2) }))).toBeNull();
    expect(validateParams(record({ extraIncome: sparse }))).toBe(LIMIT_MESSAGE);
    expect(validateParams(record({ extraIncome: new Array(20) }))).toBeNull();
    expect(validateParams(record({ extraIncome: [...many(30)] }))).toBeNull();
  });

  it('gives what a fresh look at each record gives, over any run of saves and changes', () => {
    const value = fc.oneof(
      fc.constantFrom('1', '2', '', 'x'.repeat(129), '2024-02-29', '2024-02-30', '2025-13-01'),
      fc.constantFrom(0, 5, -1, 1e9, 1e9 + 1, Number.NaN, -0),
      fc.constantFrom(null, undefined, true),
    );
    const item = fc.record({ id: value, amount: value, note: value, date: value }, { requiredKeys: [] });
    const goodish = fc.record({
      id: fc.constantFrom('1', '2'),
      amount: fc.constantFrom(0, 5, -1),
      note: fc.constantFrom('', '奖金'),
      date: fc.constantFrom('2024-02-29', '2025-02-29', '2025-03-01'),
    });
    const step = fc.record({
      add: fc.array(fc.oneof(goodish, item), { maxLength: 3 }),
      at: fc.nat(),
      field: fc.constantFrom('id', 'amount', 'note', 'date'),
      to: value,
      drop: fc.boolean(),
    });
    fc.assert(
      fc.property(fc.array(goodish, { maxLength: 6 }), fc.array(step, { maxLength: 8 }), (start, steps) => {
        const list: Record<string, unknown>[] = start.map((x) => ({ ...x }));
        for (const { add, at, field, to, drop } of steps) {
          list.push(...add.map((x) => ({ ...x })));
          if (list.length > 0) {
            const target = list[at % list.length];
            if (drop) list.splice(at % list.length, 1);
            else target[field] = to;
          }
          const fresh = list.every((x) => isValidExtraIncome(x)) ? null : LIMIT_MESSAGE;
          expect(validateParams(record({ extraIncome: list }))).toBe(fresh);
        }
      }),
      { numRuns: 300 },
    );
  });
});

describe('sanitizeParams', () => {
  it.each<[string, unknown]>([
    ['null', null],
    ['a list', [1, 2]],
    ['a text', '{"monthlySalary":8000}'],
    ['a number', 8000],
    ['a boolean', true],
    ['nothing', undefined],
  ])('gives a copy of the defaults for %s', (_name, stored) => {
    const result = sanitizeParams(stored, defaults);
    expect(result).toEqual(defaults);
    expect(result).not.toBe(defaults);
    expect(result.extraIncome).not.toBe(defaults.extraIncome);
    expect('restDates' in result).toBe(false);
  });

  it.each<[string, Record<string, string>, [string, string]]>([
    ['taken together when refused one by one', { workStart: '20:00', workEnd: '22:00' }, ['20:00', '22:00']],
    ['start kept, end refused', { workStart: '17:00', workEnd: '16:00' }, ['17:00', '18:00']],
    ['start kept, end earlier than it', { workStart: '10:00', workEnd: '09:30' }, ['10:00', '18:00']],
    ['a night shift keeps both defaults', { workStart: '22:00', workEnd: '06:00' }, ['09:00', '18:00']],
  ])('repairs stored times: %s', (_name, times, [start, end]) => {
    const result = sanitizeParams(record(times), defaults);
    expect([result.workStart, result.workEnd]).toEqual([start, end]);
    expect(validateParams(result)).toBeNull();
  });

  it('keeps sound lunch times', () => {
    const result = sanitizeParams(record({ lunchStart: '14:00', lunchEnd: '15:00' }), defaults);
    expect([result.lunchStart, result.lunchEnd]).toEqual(['14:00', '15:00']);
  });

  it('ignores null times in the joint step', () => {
    const result = sanitizeParams(record({ workStart: '20:00', workEnd: '22:00', lunchStart: null }), defaults);
    expect([result.workStart, result.workEnd, result.lunchStart]).toEqual(['20:00', '22:00', '12:00']);
  });

  it('filters rest dates and extra income, keeping stored order and members', () => {
    const bonus = { id: '2', amount: 50, note: '', date: '2025-02-01', tag: 'x' };
    const result = sanitizeParams(
      record({
        restDates: ['2025-01-01', 'bad', '2025-01-02', null],
        extraIncome: [goodItem, { id: 'broken' }, bonus],
      }),
      defaults,
    );
    expect(result.restDates).toEqual(['2025-01-01', '2025-01-02']);
    expect(result.extraIncome).toEqual([goodItem, bonus]);
  });

  it('cuts rest dates to 3660 and extra income to 10000', () => {
    const dates = Array.from({ length: 3700 }, (_, i) => (i < 3660 ? '2025-01-01' : '2025-12-31'));
    const items = Array.from({ length: 10005 }, (_, i) => ({ ...goodItem, id: String(i) }));
    const result = sanitizeParams(record({ restDates: dates, extraIncome: items }), defaults);
    expect(result.restDates).toHaveLength(3660);
    expect(result.restDates?.includes('2025-12-31')).toBe(false);
    expect(result.extraIncome).toHaveLength(10000);
    expect(result.extraIncome[9999].id).toBe('9999');
  });

  it('drops rest dates that are not a list', () => {
    expect('restDates' in sanitizeParams(record({ restDates: 'x' }), defaults)).toBe(false);
  });

  it('never converts values and drops members that are not fields', () => {
    const result = sanitizeParams({ monthlySalary: '8000', payDay: '10', hourlySalary: 30, theme: 'dark' }, defaults);
    expect(result.monthlySalary).toBe(0);
    expect(result.payDay).toBe(15);
    expect(result.hourlySalary).toBe(30);
    expect('theme' in result).toBe(false);
  });

  it('puts members in the order of the defaults with rest dates last', () => {
    const stored = { restDates: ['2025-05-01'], gender: '女', salaryType: 'hourly', extra: 1 };
    const result = sanitizeParams(stored, defaults);
    expect(Object.keys(result)).toEqual([...Object.keys(defaults), 'restDates']);
    expect(result.gender).toBe('女');
  });

  it('changes neither input and shares nothing with them', () => {
    const stored = record({ extraIncome: [{ ...goodItem }], restDates: ['2025-01-01'] });
    const before = JSON.stringify(stored);
    const result = sanitizeParams(stored, defaults);
    result.extraIncome[0].amount = 1;
    result.restDates?.push('2025-01-02');
    expect(JSON.stringify(stored)).toBe(before);
    expect(defaults.extraIncome).toEqual([]);
  });

  const validRecord = fc.record({
    salaryType: fc.constantFrom('monthly', 'hourly'),
    monthlySalary: fc.double({ min: 0, max: 1e9, noNaN: true }),
    monthlyFund: fc.double({ min: 0, max: 1e9, noNaN: true }),
    yearlyBonus: fc.integer({ min: 0, max: 1e9 }),
    hourlySalary: fc.double({ min: 0, max: 1e9, noNaN: true }),
    monthWorkedHours: fc.double({ min: 0, max: 1e9, noNaN: true }),
    hasLunch: fc.boolean(),
    workStart: fc.constantFrom('00:00', '07:30', '09:00'),
    workEnd: fc.constantFrom('17:00', '18:30', '23:59'),
    lunchStart: fc.constantFrom('11:00', '12:00'),
    lunchEnd: fc.constantFrom('12:30', '13:00'),
    overtimeType: fc.constantFrom('rate', 'hour'),
    weekdayOvertimeRate: fc.double({ min: 0, max: 10, noNaN: true }),
    weekendOvertimeRate: fc.double({ min: 0, max: 10, noNaN: true }),
    holidayOvertimeRate: fc.double({ min: 0, max: 10, noNaN: true }),
    overtimeHourly: fc.double({ min: 0, max: 1e9, noNaN: true }),
    scheduleType: fc.constantFrom('double', 'single', 'alt'),
    payDay: fc.integer({ min: 1, max: 31 }),
    joinDate: fc.constantFrom('', '2024-02-29', '0000-01-01'),
    isOvertime: fc.boolean(),
    overtimeHours: fc.double({ min: 0, max: 24, noNaN: true }),
    isLeave: fc.boolean(),
    extraIncome: fc.array(
      fc.record({
        id: fc.string({ maxLength: 128 }),
        amount: fc.double({ min: 0, max: 1e9, noNaN: true }),
        note: fc.string({ maxLength: 40 }),
        date: fc.constantFrom('2025-01-31', '2024-02-29'),
      }),
      { maxLength: 5 },
    ),
    jobType: fc.constantFrom('office', 'catering', 'construction', 'delivery', 'sales', 'transport'),
    gender: fc.constantFrom('男', '女'),
  });

  it('gives back a valid record unchanged', () => {
    fc.assert(
      fc.property(validRecord, fc.option(fc.array(fc.constantFrom('2025-01-01', '2025-10-08'), { maxLength: 4 }), { nil: undefined }), (base, restDates) => {
        const stored: Record<string, unknown> = restDates === undefined ? base : { ...base, restDates };
        expect(validateParams(stored)).toBeNull();
        const result = sanitizeParams(stored, defaults);
        expect(result).toEqual(stored);
        expect(JSON.stringify(result)).toBe(JSON.stringify(stored));
      }),
    );
  });

  it('never throws and always gives a valid record for any JSON value', () => {
    const field = fc.constantFrom(...Object.keys(defaults), 'restDates');
    const damagedRecord = fc.dictionary(field, fc.jsonValue({ maxDepth: 2 }), { maxKeys: 12 });
    const mixed = fc.tuple(validRecord, damagedRecord).map(([base, damage]) => ({ ...base, ...damage }));
    fc.assert(
      fc.property(fc.oneof(fc.jsonValue(), damagedRecord, mixed), (stored) => {
        const before = JSON.stringify(stored);
        const result = sanitizeParams(stored, defaults);
        expect(validateParams(result)).toBeNull();
        expect(JSON.stringify(stored)).toBe(before);
      }),
      { numRuns: 500 },
    );
  });
});

describe('settings from outside the device', () => {
  it.each<[string, unknown, boolean]>([
    ['a valid record', record({ monthlySalary: 12000 }), true],
    ['a record of an earlier version without the newer fields', { salaryType: 'monthly', monthlySalary: 8000, payDay: 10 }, true],
    ['only rest days', { restDates: ['2025-03-01'] }, true],
    ['a record with a member that is not a field', record({ theme: 'dark' }), true],
    ['a text', 'garbage', false],
    ['a list', [record({})], false],
    ['a number', 5, false],
    ['null', null, false],
    ['an empty object', {}, false],
    ['an object without settings fields', { theme: 'dark' }, false],
    ['a damaged field', record({ monthlySalary: '8000' }), false],
    ['a field that only repair could save', { workStart: '19:00' }, false],
    ['a damaged extra-income item', record({ extraIncome: [{ id: 1 }] }), false],
  ])('%s: %s', (_name, value, expected) => {
    expect(isSettingsRecord(value)).toBe(expected);
  });

  it('takes settings stored this turn without checking their rules again, and only this turn', async () => {
    // A record the rules refuse shows that its rules were not looked at again.
    const stored = record({ monthlySalary: -1 });
    const deepExtra = record({ monthlySalary: -1, extra: deepValue('objects', MAX_RECORD_DEPTH + 5) });
    keepTurnText(stored, JSON.stringify(stored));
    keepTurnText(deepExtra, '{}');
    expect(isSettingsRecord(stored)).toBe(true);
    expect(isSettingsRecord({ ...stored })).toBe(false);
    // What is not a field is still judged: it is sent as it is.
    expect(isSettingsRecord(deepExtra)).toBe(false);
    await Promise.resolve();
    expect(isSettingsRecord(stored)).toBe(false);
  });
});

describe('readable days of the work log', () => {
  const billing = { regularHourly: 50, overtimeHourly: 75, rest: false, dailyMinutes: 480, manual: true };
  it.each<[string, unknown, boolean]>([
    ['a typed day', { minutes: 480, updatedAt: 1, billing }, true],
    ['a day without a billing', { minutes: 480, updatedAt: 1 }, true],
    ['a day with a null billing', { minutes: 0, billing: null }, true],
    ['a whole day', { minutes: 1440 }, true],
    ['one minute more than a day', { minutes: 1441 }, false],
    ['negative minutes', { minutes: -1 }, false],
    ['minutes as text', { minutes: '480' }, false],
    ['infinite minutes', { minutes: Infinity }, false],
    ['no minutes', { updatedAt: 1, billing }, false],
    ['a billing that is a text', { minutes: 480, billing: 'x' }, false],
    ['a billing that is a list', { minutes: 480, billing: [1] }, false],
    ['a base rate no settings can give', { minutes: 480, billing: { ...billing, regularHourly: 1e308 } }, false],
    ['an overtime rate no settings can give', { minutes: 480, billing: { ...billing, overtimeHourly: 1e308 } }, false],
    ['a negative rate', { minutes: 480, billing: { ...billing, regularHourly: -1 } }, false],
    ['a rate as text', { minutes: 480, billing: { ...billing, overtimeHourly: '75' } }, false],
    ['a full day longer than a day', { minutes: 480, billing: { ...billing, dailyMinutes: 1441 } }, false],
    ['a full day of 1e308 minutes', { minutes: 480, billing: { ...billing, dailyMinutes: 1e308 } }, false],
    ['a rest flag that is text', { minutes: 480, billing: { ...billing, rest: 'no' } }, false],
    ['no rest flag', { minutes: 480, billing: { regularHourly: 50, overtimeHourly: 75, dailyMinutes: 480 } }, false],
    ['a typed flag that is a number', { minutes: 480, billing: { ...billing, manual: 1 } }, false],
    ['an automatic sample without a typed flag', { minutes: 480, billing: { ...billing, manual: undefined } }, true],
    ['null', null, false],
    ['a text', 'x'.repeat(10_000), false],
    ['a number', 480, false],
    ['a list', [480], false],
  ])('%s: %s', (_name, value, readable) => {
    expect(isWorkLogEntry(value)).toBe(readable);
  });

  it('takes every snapshot that settings at the limits give, and their month stays finite', () => {
    const extremes: Record<string, unknown>[] = [
      { salaryType: 'hourly', hourlySalary: 1e9, overtimeType: 'hour', overtimeHourly: 1e9 },
      ...(['double', 'single', 'alt'] as const).map((scheduleType) => ({
        scheduleType,
        monthlySalary: 1e9,
        monthlyFund: 1e9,
        yearlyBonus: 1e9,
        workStart: '00:00',
        workEnd: '00:01',
        hasLunch: false,
        weekdayOvertimeRate: 1e9,
        weekendOvertimeRate: 1e9,
        holidayOvertimeRate: 1e9,
      })),
    ];
    // A working day, a Saturday and a statutory holiday.
    const dates = [new Date(2026, 2, 2, 12), new Date(2026, 2, 7, 12), new Date(2026, 0, 1, 12)];
    for (const changes of extremes) {
      const settings = record(changes) as unknown as SalaryParams;
      expect(validateParams(settings)).toBeNull();
      const log: Record<string, unknown> = {};
      for (const date of dates) {
        const day = buildWorkLogEntry(toSettings(settings), date, 1440);
        expect(isWorkLogEntry(day)).toBe(true);
        log[`2026-03-${String(date.getDate() + 10)}`] = { ...day, billing: { ...day.billing, rest: false } };
      }
      const summary = getMonthSummary(toSettings(settings), new Date(2026, 2, 31, 23), log as never);
      expect(Number.isFinite(summary.monthAmount)).toBe(true);
      expect(Number.isFinite(summary.workHours)).toBe(true);
    }
  });

  it('keeps the sound days in stored order and leaves out the rest', () => {
    const sound = { minutes: 60 };
    expect(
      readableWorkLog({ '2025-03-01': null, '2025-03-02': sound, '2025-03-03': 'x', '2025-03-04': sound, __proto__x: 5 }),
    ).toEqual({ '2025-03-02': sound, '2025-03-04': sound });
    expect(Object.keys(readableWorkLog({ b: sound, a: sound }))).toEqual(['b', 'a']);
    for (const stored of [null, 'x', 5, [sound]]) expect(readableWorkLog(stored)).toEqual({});
  });
});

describe('records nested too deep', () => {
  it.each<[string, unknown, number, boolean]>([
    ['a number', 5, 0, true],
    ['an empty list', [], 1, true],
    ['an empty list with no level left', [], 0, false],
    ['a list in a list', [[]], 1, false],
    ['a list in a list, two levels', [[]], 2, true],
    ['an object in a list in an object', { a: [1, { b: 'x' }] }, 3, true],
    ['the same with a level less', { a: [1, { b: 'x' }] }, 2, false],
    ['a deep member beside shallow ones', { a: 1, b: [[[]]], c: 'x' }, 3, false],
  ])('%s nests within %i levels: %s', (_name, value, levels, within) => {
    expect(nestsWithin(value, levels)).toBe(within);
  });

  it('takes a record of exactly the most levels, and refuses one level more', () => {
    const nested = (levels: number) => deepValue('objects', levels);
    expect(nestsWithin(nested(MAX_RECORD_DEPTH))).toBe(true);
    expect(nestsWithin(nested(MAX_RECORD_DEPTH + 1))).toBe(false);
    expect(isValidExtraIncome({ ...goodItem, x: nested(MAX_RECORD_DEPTH - 1) })).toBe(true);
    expect(isValidExtraIncome({ ...goodItem, x: nested(MAX_RECORD_DEPTH) })).toBe(false);
  });

  const day = { minutes: 480, updatedAt: 1, billing: { regularHourly: 40, overtimeHourly: 60, rest: false, dailyMinutes: 480 } };
  const wish = { id: '1', name: '耳机', price: 20, done: false };
  describe.each(DEEP_CASES)('%s', (_name, shape, levels) => {
    const deep = () => deepValue(shape, levels);
    it('is no record, and a record holding it is damaged', () => {
      expect(nestsWithin(deep())).toBe(false);
      expect(isValidExtraIncome(deep())).toBe(false);
      expect(isValidExtraIncome({ ...goodItem, tags: deep() })).toBe(false);
      expect(isWorkLogEntry({ ...day, note: deep() })).toBe(false);
      expect(isWorkLogEntry({ ...day, billing: { ...day.billing, x: deep() } })).toBe(false);
      expect(isWishItem({ ...wish, tags: deep() })).toBe(false);
      expect(readableWorkLog({ '2025-03-03': day, '2025-03-04': { ...day, x: deep() }, a: deep() })).toEqual({ '2025-03-03': day });
      expect(isSettingsRecord(deep())).toBe(false);
      expect(isSettingsRecord(record({ extra: deep() }))).toBe(false);
    });

    it('fails the settings rules in a field, and is repaired field by field', () => {
      const items = [goodItem, { ...goodItem, note: deep() }, { ...goodItem, id: '2', x: deep() }, deep()];
      expect(validateParams(record({ extraIncome: items }))).toBe('外快记录格式无效');
      expect(validateParams(record({ extraIncome: [goodItem, { ...goodItem, x: deep() }] }))).toBe('外快记录格式无效');
      // Found valid before, the same four fields with a deep member added are checked again.
      const list: Record<string, unknown>[] = [{ ...goodItem }];
      expect(validateParams(record({ extraIncome: list }))).toBeNull();
      list[0].x = deep();
      expect(validateParams(record({ extraIncome: list }))).toBe('外快记录格式无效');
      expect(validateParams(record({ monthlySalary: deep() }))).toBe('工资、工时和倍率须为有效的非负数字');

      const stored = record({ monthlySalary: deep(), payDay: 20, restDates: [deep(), '2025-03-03'], extraIncome: items, extra: deep() });
      expect(sanitizeParams(stored, defaults)).toEqual({ ...defaults, payDay: 20, extraIncome: [goodItem], restDates: ['2025-03-03'] });
      expect(sanitizeParams(deep(), defaults)).toEqual(defaults);
    });
  });
});

describe('parseTimeToMinutes', () => {
  it.each<[unknown, number]>([
    ['09:30', 570],
    ['18:00', 1080],
    ['18', 1080],
    ['00:00', 0],
    ['23:59', 1439],
    ['9:5', 545],
    ['08:30:59', 510],
    ['ab:cd', 0],
    ['12:xx', 720],
    ['', 0],
    [undefined, 0],
    [null, 0],
    [900, 0],
  ])('%s gives %d', (text, minutes) => {
    expect(parseTimeToMinutes(text)).toBe(minutes);
  });
});

describe('settings as the engine reads them', () => {
  const DEFAULT_SETTINGS: Settings = {
    salaryType: 'monthly',
    monthlySalary: 0,
    monthlyFund: 0,
    yearlyBonus: 0,
    hourlySalary: 0,
    monthWorkedHours: 0,
    hasLunch: true,
    workStart: 540,
    workEnd: 1080,
    lunchStart: 720,
    lunchEnd: 780,
    overtimeType: 'rate',
    weekdayOvertimeRate: 1.5,
    weekendOvertimeRate: 2,
    holidayOvertimeRate: 3,
    overtimeHourly: 0,
    scheduleType: 'double',
    payDay: 15,
    joinDate: null,
    isOvertime: false,
    overtimeHours: 0,
    isLeave: false,
    extraIncome: [],
    jobType: 'office',
    gender: '男',
    restDates: [],
  };

  const convert = (changes: Record<string, unknown>) => toSettings(record(changes) as unknown as SalaryParams);

  it('converts a record that passes the checks field for field: the times to minutes, the join date as it is', () => {
    const fields = {
      salaryType: 'hourly',
      monthlySalary: 8000,
      monthlyFund: 1200,
      yearlyBonus: 24000,
      hourlySalary: 42.5,
      monthWorkedHours: 12,
      hasLunch: false,
      overtimeType: 'hour',
      weekdayOvertimeRate: 1.25,
      weekendOvertimeRate: 0,
      holidayOvertimeRate: 3.5,
      overtimeHourly: 60,
      scheduleType: 'alt',
      payDay: 31,
      joinDate: '2025-03-01',
      isOvertime: true,
      overtimeHours: 2.5,
      isLeave: true,
      extraIncome: [goodItem],
      jobType: 'delivery',
      gender: '女',
      restDates: ['2025-03-08', '2025-03-09'],
    } as const;
    const params = record({ ...fields, workStart: '08:30', workEnd: '17:45', lunchStart: '11:50', lunchEnd: '12:40' });
    expect(validateParams(params)).toBeNull();
    expect(toSettings(params as unknown as SalaryParams)).toStrictEqual({
      ...fields,
      workStart: 510,
      workEnd: 1065,
      lunchStart: 710,
      lunchEnd: 760,
    });
    expect(toSettings(defaults)).toStrictEqual(DEFAULT_SETTINGS);
  });

  it('takes a sound extra-income list as it is, without copying its records', () => {
    const params = record({ extraIncome: [goodItem, { ...goodItem, id: '2', date: '2025-04-01' }] }) as unknown as SalaryParams;
    expect(toSettings(params).extraIncome).toBe(params.extraIncome);
  });

  it.each<[string, Record<string, unknown>, Partial<Settings>]>([
    // Times of day, read from the leading digits of the hours and the minutes.
    ['a time written "8:5"', { workStart: '8:5' }, { workStart: 485 }],
    ['a time of hours alone', { workEnd: '18' }, { workEnd: 1080 }],
    ['a time with seconds', { lunchStart: '08:30:59' }, { lunchStart: 510 }],
    ['a time without digits', { lunchEnd: 'ab:cd' }, { lunchEnd: 0 }],
    ['an empty time', { workStart: '' }, { workStart: 0 }],
    ['a missing time', { workEnd: undefined }, { workEnd: 0 }],
    ['a time that is a number', { workStart: 900 }, { workStart: 0 }],
    ['a working day that ends before it starts', { workStart: '18:00', workEnd: '09:00' }, { workStart: 1080, workEnd: 540 }],
    // Amounts and hours: a number as it is, a decimal text as its number, anything else 0.
    ['a text amount', { monthlySalary: '8000' }, { monthlySalary: 8000 }],
    ['a text that holds no number', { monthlySalary: 'lots' }, { monthlySalary: 0 }],
    ['a negative amount', { yearlyBonus: -12 }, { yearlyBonus: -12 }],
    ['an amount of null', { monthlyFund: null }, { monthlyFund: 0 }],
    ['a missing hourly pay', { hourlySalary: undefined }, { hourlySalary: 0 }],
    ['an infinite hour count', { monthWorkedHours: Number.POSITIVE_INFINITY }, { monthWorkedHours: 0 }],
    ['a text pay day', { payDay: '10' }, { payDay: 10 }],
    ['a missing pay day', { payDay: undefined }, { payDay: 0 }],
    // Multipliers and overtime: at least 0, a damaged one its default.
    ['a text multiplier', { weekendOvertimeRate: '2.5' }, { weekendOvertimeRate: 2.5 }],
    ['a multiplier of 0', { weekendOvertimeRate: 0 }, { weekendOvertimeRate: 0 }],
    ['a negative multiplier', { weekdayOvertimeRate: -1 }, { weekdayOvertimeRate: 1.5 }],
    ['a missing multiplier', { holidayOvertimeRate: undefined }, { holidayOvertimeRate: 3 }],
    ['a negative overtime pay', { overtimeHourly: -5 }, { overtimeHourly: 0 }],
    ['an overtime limit as text', { overtimeHours: 'x' }, { overtimeHours: 0 }],
    // Switches: lunch is on unless it is false, the others are on only when true.
    ['a missing lunch switch', { hasLunch: undefined }, { hasLunch: true }],
    ['a lunch switch as text', { hasLunch: 'no' }, { hasLunch: true }],
    ['an overtime switch of 1', { isOvertime: 1 }, { isOvertime: false }],
    ['a leave flag as text', { isLeave: 'true' }, { isLeave: false }],
    // Choices: none of the values gives the default.
    ['an unknown rest pattern', { scheduleType: 'weekly' }, { scheduleType: 'double' }],
    ['a missing pay type', { salaryType: undefined }, { salaryType: 'monthly' }],
    ['an unknown overtime type', { overtimeType: 'x' }, { overtimeType: 'rate' }],
    ['an empty job type', { jobType: '' }, { jobType: 'office' }],
    ['a gender that is not 女', { gender: 'x' }, { gender: '男' }],
    // The join date: a date key, or none.
    ['a join date', { joinDate: '2026-03-05' }, { joinDate: '2026-03-05' }],
    ['no join date', { joinDate: '' }, { joinDate: null }],
    ['a join date without two-digit fields', { joinDate: '2026-3-5' }, { joinDate: null }],
    ['a join date that is no date', { joinDate: 'next week' }, { joinDate: null }],
    ['a missing join date', { joinDate: undefined }, { joinDate: null }],
    // Lists: always a list, of what the engine can read.
    ['rest days that are not a list', { restDates: '2026-03-04' }, { restDates: [] }],
    ['rest days with members that are not text', { restDates: ['2026-03-04', 5, null] }, { restDates: ['2026-03-04'] }],
    ['a missing extra-income list', { extraIncome: undefined }, { extraIncome: [] }],
    ['an extra-income list that is not a list', { extraIncome: { 0: goodItem } }, { extraIncome: [] }],
    [
      'extra-income records with damaged members',
      {
        extraIncome: [
          goodItem,
          null,
          'x',
          { id: '2', amount: 'x', note: '', date: '2026-04-01' },
          { id: '3', amount: '7', note: 'text amount', date: '' },
          { amount: 7 },
          { id: '5', amount: 1, note: '', date: null },
          { id: '6', amount: 1, note: '', date: 20260401 },
        ],
      },
      {
        extraIncome: [
          goodItem,
          { id: '2', amount: 0, note: '', date: '2026-04-01' },
          { id: '3', amount: 7, note: 'text amount', date: '' },
          { id: '', amount: 7, note: '', date: '' },
        ],
      },
    ],
  ])('reads %s', (_name, changes, expected) => {
    expect(convert(changes)).toStrictEqual({ ...DEFAULT_SETTINGS, ...expected });
  });

  it.each<[string, unknown]>([
    ['no record', undefined],
    ['null', null],
    ['a list', [1, 2]],
    ['a text', 'salary'],
    ['a record without fields', {}],
  ])('reads %s as a record whose every field is missing', (_name, value) => {
    expect(toSettings(value as SalaryParams)).toStrictEqual({
      ...DEFAULT_SETTINGS,
      payDay: 0,
      workStart: 0,
      workEnd: 0,
      lunchStart: 0,
      lunchEnd: 0,
    });
  });
});
