// Extreme stored values: settings at and beyond their limits, huge extra-income records, wishes
// with extreme prices, work-log days with extreme minutes and rates, odd slacking states. Each row
// seeds one such device and walks every screen and sheet; no figure anywhere may read Infinity,
// NaN, undefined or null, or be written with an exponent (1e+21) instead of its digits. At the
// largest values the settings accept, every figure also fits its card on a narrow page.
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

const MONTHLY_AT_EVERY_LIMIT: Row = {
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
};

const HOURLY_AT_THE_LIMIT: Row = {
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
};

const FULL_DAYS_AT_THE_TOP_RATES: Row = {
  name: 'every day of the month at 1440 minutes and the highest rates valid settings give',
  values: {
    salary_params: settings({ monthlySalary: MAX, monthlyFund: MAX, yearlyBonus: MAX, workStart: '09:00', workEnd: '09:01', hasLunch: false }),
    work_log: monthOfDays((d) => day(1440, TOP_REGULAR, TOP_OVERTIME, d % 2 === 0, d % 3 === 0)),
  },
};

const ROWS: Row[] = [
  MONTHLY_AT_EVERY_LIMIT,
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
  HOURLY_AT_THE_LIMIT,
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
  FULL_DAYS_AT_THE_TOP_RATES,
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

/**
 * A figure and the card it must fit. A figure stands on one line; a `line` is a text that holds
 * figures among its words, which may wrap between words but never inside a number.
 */
interface Figure {
  figure: string;
  card: string;
  line?: boolean;
  /** Shown only under a condition of the device. */
  optional?: boolean;
}

/** Where the walk stops, and the figures each stop shows. */
const STOPS = {
  home: [
    { figure: '.earned-odometer', card: '.hero-card' },
    { figure: '.countdown-odometer', card: '.hero-card' },
    { figure: '.progress-text', card: '.hero-card', line: true },
    { figure: '.cal-date', card: '.stat-card' },
    { figure: '.stat-amount', card: '.stat-card' },
    { figure: '.info-value', card: '.info-card' },
    { figure: '.overtime-text', card: '.overtime-card', line: true },
    { figure: '.overtime-hours', card: '.overtime-card', optional: true },
  ],
  calendar: [
    { figure: '.cal-title', card: '.cal-panel' },
    { figure: '.cal-detail-key', card: '.cal-detail' },
    { figure: '.cal-detail-hours', card: '.cal-detail' },
  ],
  income: [
    { figure: '.income-month', card: '.income-panel' },
    { figure: '.income-total-amount', card: '.income-panel' },
    { figure: '.income-bar-val', card: '.income-bar-col' },
  ],
  incomeEditor: [{ figure: '.income-edit-title', card: '.income-edit-panel' }],
  overtime: [{ figure: '.ot-slider-val', card: '.modal-panel' }],
  ledger: [
    { figure: '.total-amount', card: '.header' },
    { figure: '.record-amount', card: '.record', optional: true },
    { figure: '.record-date', card: '.record', optional: true },
  ],
  balance: [
    { figure: '.hero-label', card: '.hero' },
    { figure: '.hero-amount', card: '.hero' },
    { figure: '.hero-sub', card: '.hero' },
    { figure: '.grid-value', card: '.grid-item' },
    { figure: '.detail-value', card: '.detail' },
  ],
  wishlist: [
    { figure: '.header-subtitle', card: '.header', line: true },
    { figure: '.wish-price', card: '.wish', optional: true },
    { figure: '.wish-hours', card: '.wish', optional: true },
  ],
  settings: [{ figure: '.formula-text', card: '.formula-box', line: true }],
} satisfies Record<string, Figure[]>;

type Stop = (where: string, figures: Figure[]) => Promise<void>;

async function openTab(page: Page, text: string): Promise<void> {
  await page.locator('.tab-item', { hasText: text }).click();
}

/** Seeds a device, opens the home screen and walks every screen and sheet, calling `at` at each stop. */
async function walkScreens(page: Page, row: Row, at: Stop): Promise<void> {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await seedStorage(page, { theme_mode: 'light', ...row.values }, row.raw);
  await setClock(page, NOW, { paused: true });
  await page.goto('/');
  await expect(page.locator('.hero-card')).toBeVisible();
  await expect(page.locator('.stat-amount')).toContainText('¥');
  await at('home screen', STOPS.home);

  // The calendar, with the day of the 2nd chosen.
  await page.locator('.stat-card').nth(0).click();
  const calendar = page.getByRole('dialog', { name: '工作日日历' });
  await expect(calendar).toBeVisible();
  await at('calendar, today chosen', STOPS.calendar);
  await calendar.locator('.cal-cell:not(.out)').nth(1).click();
  await expect(calendar.locator('.cal-detail-key')).toHaveText('2026-03-02');
  await at('calendar, the 2nd chosen', STOPS.calendar);
  await calendar.getByRole('button', { name: '关闭' }).click();
  await expect(calendar).toBeHidden();

  // The income chart, with the editor open on the 2nd and on today.
  await page.locator('.stat-card').nth(1).click();
  const income = page.getByRole('dialog', { name: '每日收入' });
  await expect(income).toBeVisible();
  await at('income chart', STOPS.income);
  await income.getByRole('button', { name: '编辑历史工作数据' }).click();
  for (const bar of [1, 8]) {
    await income.locator('.income-bar-col').nth(bar).click();
    await expect(income.locator('.income-edit-panel')).toBeVisible();
    await at(`income editor of day ${bar + 1}`, [...STOPS.income, ...STOPS.incomeEditor]);
  }
  await income.getByRole('button', { name: '关闭' }).click();
  await expect(income).toBeHidden();

  // The overtime sheet, where the switch can be ticked.
  const overtimeSwitch = page.locator('.overtime-card .switch');
  if ((await overtimeSwitch.isEnabled()) && !(await overtimeSwitch.isChecked())) {
    await overtimeSwitch.click();
    const sheet = page.getByRole('dialog', { name: '设置加班时长' });
    await expect(sheet).toBeVisible();
    await at('overtime sheet', STOPS.overtime);
    await sheet.getByRole('button', { name: '取消' }).click();
    await expect(sheet).toBeHidden();
  }

  await openTab(page, '外快');
  await expect(page.locator('.header-title')).toHaveText('工钱账本');
  await at('ledger', STOPS.ledger);

  await openTab(page, '月账');
  await expect(page.locator('.hero-amount')).toContainText('¥');
  await at('balance', STOPS.balance);

  await openTab(page, '愿望');
  await expect(page.locator('.header-title')).toHaveText('愿望清单');
  await at('wish list', STOPS.wishlist);

  await openTab(page, '设置');
  await expect(page.locator('.formula-box').first()).toBeVisible();
  await at('settings', STOPS.settings);
  expect(errors).toEqual([]);
}

for (const row of ROWS) {
  test(`${row.name}: no screen shows a broken figure`, async ({ page }) => {
    await walkScreens(page, row, (where) => expectSound(page, where));
  });
}

/**
 * What is wrong with the layout of the figures on the page: a figure (or a box between it and
 * its card) cut or scrolled sideways, a figure reaching past its card or its card past the
 * window, a figure on more than one line, a number broken over two lines, and a page or content
 * area that scrolls sideways. Only the rows of a list that are drawn are looked at.
 */
async function layoutFaults(page: Page, figures: Figure[]): Promise<string[]> {
  return page.evaluate((figures) => {
    const faults: string[] = [];
    const width = document.documentElement.clientWidth;
    for (const el of [document.documentElement, document.body, document.querySelector('.content')]) {
      if (el && el.scrollWidth > el.clientWidth) faults.push(`${el.tagName.toLowerCase()}.${el.className} scrolls sideways (${el.scrollWidth} > ${el.clientWidth})`);
    }
    for (const { figure, card, line, optional } of figures) {
      const found = Array.from(document.querySelectorAll<HTMLElement>(figure)).filter((el) => el.getClientRects().length > 0);
      if (found.length === 0 && !optional) faults.push(`${figure}: not shown`);
      for (const el of found.slice(0, 40)) {
        // A rolling figure's own text is its digit strips; its label says what it shows.
        const text = (el.querySelector('.sr-only')?.textContent ?? el.textContent ?? '').trim().slice(0, 60);
        const what = `${figure} "${text}"`;
        const box = el.closest<HTMLElement>(card);
        if (!box) {
          faults.push(`${what}: not inside ${card}`);
          continue;
        }
        for (let at: HTMLElement | null = el; at && at !== box.parentElement; at = at.parentElement) {
          if (at.clientWidth > 0 && at.scrollWidth > at.clientWidth + 1) {
            faults.push(`${what}: ${at.className} cut or scrolled (${at.scrollWidth} > ${at.clientWidth})`);
          }
        }
        const r = el.getBoundingClientRect();
        const c = box.getBoundingClientRect();
        if (r.left < c.left - 0.5 || r.right > c.right + 0.5) faults.push(`${what}: reaches past ${card} (${r.left}..${r.right} in ${c.left}..${c.right})`);
        // A card inside a box made to scroll sideways (the income chart's bars) is reached by scrolling it.
        let scroller: HTMLElement | null = box.parentElement;
        while (scroller && !['auto', 'scroll'].includes(getComputedStyle(scroller).overflowX)) scroller = scroller.parentElement;
        if (!scroller && (c.left < -0.5 || c.right > width + 0.5)) faults.push(`${what}: ${card} reaches past the window (${c.left}..${c.right} in 0..${width})`);
        if (line) {
          // Every number of the text on one line.
          const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            for (const m of (node.nodeValue ?? '').matchAll(/[¥+\-]?\d[\d,.]*/g)) {
              const range = document.createRange();
              range.setStart(node, m.index);
              range.setEnd(node, m.index + m[0].length);
              const tops = new Set(Array.from(range.getClientRects()).map((rect) => Math.round(rect.top)));
              if (tops.size > 1) faults.push(`${what}: ${m[0]} broken over ${tops.size} lines`);
            }
          }
        } else {
          const style = getComputedStyle(el);
          const lineHeight = style.lineHeight === 'normal' ? 1.3 * parseFloat(style.fontSize) : parseFloat(style.lineHeight);
          if (el.getClientRects().length > 1 || r.height > 1.5 * lineHeight) faults.push(`${what}: more than one line (${r.height} px high, lines of ${lineHeight} px)`);
        }
      }
    }
    return faults;
  }, figures);
}

/** The largest values the settings accept, and the largest pay alone (the report: ¥1,459,770,113 on 月账). */
const LARGEST: Row[] = [
  MONTHLY_AT_EVERY_LIMIT,
  HOURLY_AT_THE_LIMIT,
  FULL_DAYS_AT_THE_TOP_RATES,
  { name: 'the largest monthly pay', values: { salary_params: settings({ monthlySalary: 999_999_999 }) } },
];

for (const row of LARGEST) {
  for (const width of [320, 360]) {
    test(`${row.name}: every figure fits its card at ${width} x 640`, async ({ page }) => {
      await page.setViewportSize({ width, height: 640 });
      const faults: string[] = [];
      await walkScreens(page, row, async (where, figures) => {
        // Measured at rest: a screen slides in from the side and a sheet rises.
        await page.evaluate(() =>
          Promise.all(document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity).map((a) => a.finished)),
        );
        for (const fault of await layoutFaults(page, figures)) faults.push(`${where}: ${fault}`);
      });
      expect(faults).toEqual([]);
    });
  }
}
