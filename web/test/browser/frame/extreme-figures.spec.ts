// Extreme stored values: settings at and beyond their limits, huge extra-income records, wishes
// with extreme prices, work-log days with extreme minutes and rates, odd slacking states. Each row
// seeds one such device and walks every screen and sheet; no figure anywhere may read Infinity,
// NaN, undefined or null, or be written with an exponent (1e+21) instead of its digits.
import { expect, test, type Page } from '@playwright/test';
import type { ExtraIncomeItem } from '../../../src/engine';
import { WORKDAY, settings, typedEntry } from '../clock/fixture';
import { seedStorage, setClock } from '../harness';

test.describe.configure({ mode: 'parallel', timeout: 180_000 });

const MAX = 1_000_000_000;
const NOW = `${WORKDAY}T20:00:00`;
const NOW_MS = Date.parse(`${NOW}+08:00`);
const BROKEN = /Infinity|NaN|undefined|null|\de[+-]?\d/;

/** The highest rates valid settings can give: the largest income over a one-minute working day. */
const TOP_REGULAR = (MAX + MAX + MAX / 12) / (21.75 * (1 / 60));
const TOP_OVERTIME = TOP_REGULAR * MAX;

function day(minutes: number, regularHourly: number, overtimeHourly: number, manual: boolean, rest = false) {
  return { minutes, updatedAt: 1, billing: { regularHourly, overtimeHourly, rest, dailyMinutes: 1, manual } };
}

/** One entry for every day of March 2026 up to today (the 9th), built by `entry`. */
function monthOfDays(entry: (d: number) => unknown): Record<string, unknown> {
  const log: Record<string, unknown> = {};
  for (let d = 1; d <= 9; d++) log[`2026-03-${String(d).padStart(2, '0')}`] = entry(d);
  return log;
}

/** Extra-income records; the amount may be one no record may hold. */
function records(count: number, amount: unknown, date = '2026-03-02'): ExtraIncomeItem[] {
  return Array.from({ length: count }, (_, i) => ({ id: String(1_700_000_000_000 + i), amount: amount as number, note: '提成', date }));
}

const EXTREME_WISHES = [
  { id: '1', name: '最贵', price: Number.MAX_VALUE, done: false },
  { id: '2', name: '很贵', price: 1e300, done: true },
  { id: '3', name: '封顶', price: MAX, done: false },
  { id: '4', name: '最便宜', price: 5e-324, done: false },
  { id: '5', name: '免费', price: 0, done: false },
];

interface Row {
  name: string;
  values: Record<string, unknown>;
  /** Stored texts that are not written from a value (JSON that JavaScript cannot write, e.g. 1e999). */
  raw?: Record<string, string>;
}

const ROWS: Row[] = [
  {
    name: 'monthly pay at every limit, a one-minute day, overtime on, 10000 records at the top amount',
    values: {
      salary_params: settings({
        monthlySalary: MAX,
        monthlyFund: MAX,
        yearlyBonus: MAX,
        workStart: '09:00',
        workEnd: '09:01',
        hasLunch: false,
        weekdayOvertimeRate: MAX,
        weekendOvertimeRate: MAX,
        holidayOvertimeRate: MAX,
        overtimeHours: MAX,
        isOvertime: true,
        payDay: 31,
        extraIncome: records(10_000, MAX),
      }),
      wishlist: EXTREME_WISHES,
    },
  },
  {
    name: 'hourly pay at the smallest rate above 0, overtime by the hour at the smallest pay',
    values: {
      salary_params: settings({
        salaryType: 'hourly',
        hourlySalary: 5e-324,
        overtimeType: 'hour',
        overtimeHourly: 5e-324,
        isOvertime: true,
        monthWorkedHours: MAX,
      }),
      wishlist: EXTREME_WISHES,
    },
  },
  {
    name: 'hourly pay at the limit, overtime by the hour at the limit, overtime hours at the limit but off',
    values: {
      salary_params: settings({
        salaryType: 'hourly',
        hourlySalary: MAX,
        overtimeType: 'hour',
        overtimeHourly: MAX,
        overtimeHours: MAX,
        isOvertime: false,
        monthWorkedHours: MAX,
      }),
      wishlist: EXTREME_WISHES,
    },
  },
  {
    name: 'tiny multipliers and amounts that JavaScript writes with an exponent',
    values: {
      salary_params: settings({
        monthlySalary: 1e-7,
        weekdayOvertimeRate: 1e-7,
        overtimeHours: 1e-7,
        isOvertime: true,
        extraIncome: records(3, 1e-7),
      }),
      wishlist: [{ id: '1', name: '小', price: 1e-7, done: false }],
    },
  },
  {
    name: 'settings beyond their limits and of the wrong kinds',
    values: {
      salary_params: {
        ...settings(),
        monthlySalary: 1e308,
        monthlyFund: -5,
        yearlyBonus: 'abc',
        hourlySalary: Number.MAX_VALUE,
        monthWorkedHours: -1,
        weekdayOvertimeRate: null,
        weekendOvertimeRate: '2',
        holidayOvertimeRate: 1e10,
        overtimeHourly: [],
        overtimeHours: {},
        payDay: 1e308,
        workStart: 'abc',
        workEnd: 24,
        isOvertime: 'yes',
        extraIncome: [...records(2, 1e308), ...records(1, -1), ...records(1, '5'), null, ...records(1, 88)],
      },
      wishlist: [
        { id: '1', name: '负价', price: -1, done: false },
        { id: '2', name: '文字价', price: 'abc', done: false },
        { id: '3', name: '空价', price: null, done: false },
        { id: '4', name: '好的', price: 20, done: false },
      ],
    },
  },
  {
    name: 'stored JSON with numbers too large for a double (1e999)',
    values: {},
    raw: {
      salary_params: '{"salaryType":"hourly","hourlySalary":1e999,"monthlySalary":-1e999,"overtimeHours":1e999,"extraIncome":[{"id":"1","amount":1e999,"note":"x","date":"2026-03-02"}]}',
      wishlist: '[{"id":"1","name":"无穷","price":1e999,"done":false},{"id":"2","name":"好的","price":20,"done":false}]',
      fishing_state: '{"isFishing":true,"startAt":1e999}',
      work_log: '{"2026-03-02":{"minutes":1e999,"updatedAt":1,"billing":{"regularHourly":1e999,"overtimeHourly":1e999,"rest":false,"dailyMinutes":1e999,"manual":true}}}',
    },
  },
  {
    name: 'every day of the month at 1440 minutes and the highest rates valid settings give',
    values: {
      salary_params: settings({ monthlySalary: MAX, monthlyFund: MAX, yearlyBonus: MAX, workStart: '09:00', workEnd: '09:01', hasLunch: false }),
      work_log: monthOfDays((d) => day(1440, TOP_REGULAR, TOP_OVERTIME, d % 2 === 0, d % 3 === 0)),
    },
  },
  // Rows of days no day can hold: the work-log reader leaves such days out; until then the
  // figures must still not break.
  {
    name: 'monthly pay, every day with enormous minutes and rates',
    values: {
      salary_params: settings(),
      work_log: monthOfDays((d) => day(Number.MAX_VALUE, Number.MAX_VALUE, Number.MAX_VALUE, d % 2 === 0)),
    },
  },
  {
    name: 'hourly pay, every day with enormous minutes and rates',
    values: {
      salary_params: settings({ salaryType: 'hourly', hourlySalary: 30 }),
      work_log: monthOfDays((d) => day(1e308, 1e308, 1e308, d % 2 === 1)),
    },
  },
  {
    name: 'every day at 1440 minutes with rates far above what settings give, today typed',
    values: {
      salary_params: settings(),
      work_log: monthOfDays((d) => day(1440, 1e300, 1e301, d === 9 || d % 2 === 0)),
    },
  },
  {
    name: 'every day at 1440 minutes with the largest rates a number holds, today typed',
    values: {
      salary_params: settings({ salaryType: 'hourly', hourlySalary: 30 }),
      work_log: monthOfDays((d) => day(1440, Number.MAX_VALUE, Number.MAX_VALUE, d === 9 || d % 2 === 1)),
    },
  },
  {
    name: 'days with negative, text and missing figures',
    values: {
      salary_params: settings({ salaryType: 'hourly', hourlySalary: 30 }),
      work_log: monthOfDays((d) =>
        d % 2 === 0
          ? { minutes: -60, updatedAt: 1, billing: { regularHourly: -1, overtimeHourly: 'x', rest: false, dailyMinutes: null, manual: true } }
          : { minutes: '480', updatedAt: 1, billing: {} },
      ),
    },
  },
  {
    name: 'slacking since a moment later today',
    values: { salary_params: settings({ isOvertime: true }), fishing_state: { isFishing: true, startAt: NOW_MS + 3_600_000 } },
  },
  {
    name: 'slacking with a negative start',
    values: { salary_params: settings(), fishing_state: { isFishing: true, startAt: -1e308 } },
  },
  {
    name: 'slacking with a start that is an object, over a typed day',
    values: { salary_params: settings(), fishing_state: { isFishing: true, startAt: { at: 'now' } }, work_log: { [WORKDAY]: typedEntry(600) } },
  },
  {
    name: 'slacking with a start beyond any date',
    values: { salary_params: settings(), fishing_state: { isFishing: true, startAt: Number.MAX_VALUE } },
  },
];

/**
 * Every text of the page that reads Infinity, NaN, undefined or null or holds an exponent: text
 * nodes and the attributes that carry figures (labels, values, inline styles).
 */
async function brokenFigures(page: Page): Promise<string[]> {
  const texts = await page.evaluate(() => {
    const out: string[] = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) out.push(node.nodeValue ?? '');
    for (const el of Array.from(document.body.querySelectorAll('*'))) {
      for (const attr of ['aria-label', 'alt', 'title', 'style', 'placeholder', 'aria-valuetext']) {
        const value = el.getAttribute(attr);
        if (value !== null) out.push(`${attr}="${value}"`);
      }
      if (el instanceof HTMLInputElement) out.push(`value="${el.value}"`);
    }
    return out;
  });
  return texts.filter((t) => BROKEN.test(t));
}

async function expectSound(page: Page, where: string): Promise<void> {
  expect(await brokenFigures(page), where).toEqual([]);
}

async function openTab(page: Page, text: string): Promise<void> {
  await page.locator('.tab-item', { hasText: text }).click();
}

for (const row of ROWS) {
  test(`${row.name}: no screen shows a broken figure`, async ({ page }) => {
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await seedStorage(page, { theme_mode: 'light', ...row.values }, row.raw);
    await setClock(page, NOW, { paused: true });
    await page.goto('/');
    await expect(page.locator('.hero-card')).toBeVisible();
    await expect(page.locator('.stat-amount')).toContainText('¥');
    await expectSound(page, 'home screen');

    // The calendar, with the day of the 2nd chosen.
    await page.locator('.stat-card').nth(0).click();
    const calendar = page.getByRole('dialog', { name: '工作日日历' });
    await expect(calendar).toBeVisible();
    await expectSound(page, 'calendar, today chosen');
    await calendar.locator('.cal-cell:not(.out)').nth(1).click();
    await expect(calendar.locator('.cal-detail-key')).toHaveText('2026-03-02');
    await expectSound(page, 'calendar, the 2nd chosen');
    await calendar.getByRole('button', { name: '关闭' }).click();
    await expect(calendar).toBeHidden();

    // The income chart, with the editor open on the 2nd and on today.
    await page.locator('.stat-card').nth(1).click();
    const income = page.getByRole('dialog', { name: '每日收入' });
    await expect(income).toBeVisible();
    await expectSound(page, 'income chart');
    await income.getByRole('button', { name: '编辑历史工作数据' }).click();
    for (const bar of [1, 8]) {
      await income.locator('.income-bar-col').nth(bar).click();
      await expect(income.locator('.income-edit-panel')).toBeVisible();
      await expectSound(page, `income editor of day ${bar + 1}`);
    }
    await income.getByRole('button', { name: '关闭' }).click();
    await expect(income).toBeHidden();

    // The overtime sheet, where the switch can be ticked.
    const overtimeSwitch = page.locator('.overtime-card .switch');
    if ((await overtimeSwitch.isEnabled()) && !(await overtimeSwitch.isChecked())) {
      await overtimeSwitch.click();
      const sheet = page.getByRole('dialog', { name: '设置加班时长' });
      await expect(sheet).toBeVisible();
      await expectSound(page, 'overtime sheet');
      await sheet.getByRole('button', { name: '取消' }).click();
      await expect(sheet).toBeHidden();
    }

    await openTab(page, '外快');
    await expect(page.locator('.header-title')).toHaveText('工钱账本');
    await expectSound(page, 'ledger');

    await openTab(page, '月账');
    await expect(page.locator('.hero-amount')).toContainText('¥');
    await expectSound(page, 'balance');

    await openTab(page, '愿望');
    await expect(page.locator('.header-title')).toHaveText('愿望清单');
    await expectSound(page, 'wish list');

    await openTab(page, '设置');
    await expect(page.locator('.formula-box').first()).toBeVisible();
    await expectSound(page, 'settings');
    expect(errors).toEqual([]);
  });
}
