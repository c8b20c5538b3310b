// axe-core over every screen, sheet and dialog, in light and dark, in the default palette and in
// the contrast mode. The contrast mode must pass clean; the default palette is the design and
// keeps a few low-contrast texts, each named below with its reason.
import AxeBuilder from '@axe-core/playwright';
import { expect, test, type Page } from '@playwright/test';
import type { SalaryParams } from '../../../src/engine';
import { WORKDAY, openHome, typedEntry } from '../clock/fixture';
import { openLoginDialog, seedStorage, settle, signIn, uniquePhone } from '../harness';

type Theme = 'light' | 'dark';

interface View {
  name: string;
  /** Settings of this view, over the shared seed. */
  settings?: Partial<SalaryParams>;
  slacking?: boolean;
  signedIn?: boolean;
  /** Brings the home screen to the view. */
  open: (page: Page) => Promise<void>;
  /** The dialog the view opens: the part checked, as the page under its backdrop is inert. */
  dialog?: string;
}

const tab = (page: Page, text: string) => page.locator('.tab-item', { hasText: text }).click();
const dialog = (page: Page, name: string) => page.getByRole('dialog', { name });

async function openSheet(page: Page, card: number, name: string): Promise<void> {
  await page.locator('.stat-card').nth(card).click();
  await expect(dialog(page, name)).toBeVisible();
}

async function openIncomeEditor(page: Page): Promise<void> {
  await openSheet(page, 1, '每日收入');
  await page.getByRole('button', { name: '编辑历史工作数据' }).click();
  await page.getByRole('button', { name: '3日工时，480分钟' }).click();
  await expect(page.locator('.income-edit-panel')).toBeVisible();
}

async function openLedgerForm(page: Page): Promise<void> {
  await tab(page, '外快');
  await page.getByRole('button', { name: '＋ 添加额外收入' }).click();
  await expect(page.locator('.add-form')).toBeVisible();
}

async function openParams(page: Page): Promise<void> {
  await tab(page, '设置');
  await expect(page.locator('.section-title').first()).toBeVisible();
}

const VIEWS: View[] = [
  { name: '首页', settings: { isOvertime: true, overtimeHours: 2 }, open: async () => {} },
  { name: '首页（摸鱼中）', slacking: true, open: async () => {} },
  {
    name: '首页（已登录）',
    signedIn: true,
    open: async (page) => {
      await expect(page.locator('.auth-signout')).toBeVisible();
    },
  },
  { name: '工作日日历', dialog: '工作日日历', open: (page) => openSheet(page, 0, '工作日日历') },
  { name: '每日收入', dialog: '每日收入', open: (page) => openSheet(page, 1, '每日收入') },
  { name: '每日收入（编辑）', dialog: '每日收入', open: openIncomeEditor },
  {
    name: '设置加班时长',
    dialog: '设置加班时长',
    open: async (page) => {
      await page.locator('.overtime-card .switch').check();
      await expect(dialog(page, '设置加班时长')).toBeVisible();
    },
  },
  { name: '手机号登录', dialog: '手机号登录', open: openLoginDialog },
  {
    name: '手机号登录（验证码）',
    dialog: '手机号登录',
    open: async (page) => {
      await openLoginDialog(page);
      await page.locator('#login-phone').fill(uniquePhone());
      await page.getByRole('button', { name: '获取验证码' }).click();
      await expect(page.locator('#login-code')).toBeVisible();
    },
  },
  {
    name: '隐私说明',
    dialog: '隐私说明',
    open: async (page) => {
      await openLoginDialog(page);
      await dialog(page, '手机号登录').getByRole('button', { name: '隐私说明' }).click();
      await expect(dialog(page, '隐私说明')).toBeVisible();
    },
  },
  {
    name: '外快',
    open: async (page) => {
      await tab(page, '外快');
      await expect(page.locator('.record-note').first()).toBeVisible();
    },
  },
  { name: '外快（添加）', open: openLedgerForm },
  {
    name: '外快（日期）',
    open: async (page) => {
      await openLedgerForm(page);
      await page.locator('.date-value').click();
      await expect(page.locator('.calendar')).toBeVisible();
    },
  },
  {
    name: '月账',
    open: async (page) => {
      await tab(page, '月账');
      await expect(page.locator('.detail-title')).toBeVisible();
    },
  },
  {
    name: '愿望',
    open: async (page) => {
      await tab(page, '愿望');
      await expect(page.locator('.wish-name').first()).toBeVisible();
    },
  },
  {
    name: '愿望（添加）',
    open: async (page) => {
      await tab(page, '愿望');
      await page.getByRole('button', { name: '＋ 添加愿望' }).click();
      await expect(page.locator('.add-form')).toBeVisible();
    },
  },
  { name: '设置', open: openParams },
  {
    name: '设置（时薪、按小时、无午休）',
    settings: { salaryType: 'hourly', hourlySalary: 60, overtimeType: 'hour', overtimeHourly: 90, hasLunch: false },
    open: openParams,
  },
  {
    name: '设置（说明与注销）',
    open: async (page) => {
      await openParams(page);
      await page.getByRole('button', { name: '隐私说明' }).click();
      await page.getByRole('button', { name: '注销账号' }).click();
      await expect(page.locator('.legal-card')).toBeVisible();
      await expect(page.locator('.deletion-card')).toBeVisible();
    },
  },
];

/**
 * What the default palette keeps: texts whose colours are the design's own and fall below
 * 4.5:1 there. The contrast mode raises each of them.
 */
const DEFAULT_PALETTE_FINDINGS: { selector: string; reason: string }[] = [
  {
    selector:
      '.tab-item:not(.active) .tab-text, .auth-hint, .cal-sub, .countdown-label, .earned-label, .stat-label, ' +
      '.hero-slogan-sub, .hero-label, .info-label, .header-subtitle, .record-date, .record-delete, .wish-hours, ' +
      '.wish-delete, .done .wish-name, .detail-label, .grid-label, .field-subtitle, .field-tip, .form-date-label, ' +
      '.modal-desc, .income-month, .income-total-label, .income-legend-item span, .income-bar-val, ' +
      '.income-bar-day, .income-edit-label, .cal-legend-item span, .login-label, .chip, .chip *, .day-tag-text',
    reason: '--ink-muted as text: #9a9387 is 2.4 to 3.0:1 in light, #7e90b0 3.8 to 4.5:1 on dark chips and wells',
  },
  {
    selector: '.income-legend-tip, .login-send',
    reason: '--ink-faint as text (the hint and the waiting send button): #b5a992 1.7:1, #546588 2.1:1',
  },
  {
    selector:
      '.amount-large, .tab-item.active .tab-text, .overtime-hours, .status-badge, .cal-day-num, .cal-today-btn, ' +
      '.cal-detail-hours, .income-edit-toggle, .reset-button, .formula-label',
    reason: '--brand as text: #c26a3d is 2.9 to 3.9:1 on the light surfaces',
  },
  {
    selector:
      '.add-button, .confirm-button, .auth-btn, .modal-btn-confirm, .seg-item.active, .ot-quick-chip.active, ' +
      '.income-edit-save, .fish-btn.fishing *',
    reason: 'white on the --brand fill: 3.87:1 on #c26a3d, 2.17:1 on #f59a5b',
  },
  { selector: '.income-edit-clear', reason: 'the amber #c68a2e on its tint: 2.3:1 in light, 3.4:1 in dark' },
  { selector: '.cal-cell.out *', reason: "the calendar's days of other months, at 28 % opacity" },
];

const SEED_EXTRA_INCOME = [
  { id: 'a1', amount: 1200, note: '本月提成', date: '2026-03-05' },
  { id: 'a2', amount: 88.5, note: '', date: '2026-02-27' },
];
const SEED_WISHES = [
  { id: 'w1', name: '新手机', price: 4999, done: false },
  { id: 'w2', name: '耳机', price: 299, done: true },
];

/** Opens a view with the page clock running (axe waits on timers of its own). */
async function openView(page: Page, view: View, theme: Theme): Promise<void> {
  await seedStorage(page, { wishlist: SEED_WISHES });
  if (view.signedIn) await signIn(page);
  const startAt = Date.parse(`${WORKDAY}T10:00:00+08:00`);
  await openHome(page, `${WORKDAY}T10:30:00`, {
    theme,
    settings: { extraIncome: SEED_EXTRA_INCOME, ...view.settings },
    workLog: { '2026-03-02': typedEntry(420), '2026-03-03': typedEntry(480), '2026-03-06': typedEntry(540) },
    slacking: view.slacking ? { isFishing: true, startAt } : undefined,
  }, { running: true });
  await view.open(page);
  await settle(page);
}

interface Finding {
  rule: string;
  impact: string;
  target: string;
  html: string;
  /** For colour contrast: the measured ratio, the colours and the ratio asked for. */
  contrast?: string;
  /** The allowance that covers it, if any. */
  allowed?: string;
}

async function findings(page: Page, view: View): Promise<Finding[]> {
  const axe = new AxeBuilder({ page });
  if (view.dialog) axe.include(`[role="dialog"][aria-label="${view.dialog}"]`);
  const results = await axe.analyze();
  const out: Finding[] = [];
  for (const v of results.violations) {
    if (v.impact !== 'serious' && v.impact !== 'critical') continue;
    for (const node of v.nodes) {
      const data = node.any.find((c) => c.id === 'color-contrast')?.data as
        | { contrastRatio: number; fgColor: string; bgColor: string; expectedContrastRatio: string }
        | undefined;
      const target = String(node.target[0]);
      const allowed = await page.evaluate(
        ([t, rule, palette]) => {
          const el = document.querySelector(t);
          return rule === 'color-contrast' ? palette.find((f) => el?.matches(f.selector))?.reason : undefined;
        },
        [target, v.id, DEFAULT_PALETTE_FINDINGS] as const,
      );
      out.push({
        rule: v.id,
        impact: v.impact,
        target,
        html: node.html.slice(0, 160),
        contrast: data ? `${data.contrastRatio}:1 (${data.fgColor} on ${data.bgColor}, needs ${data.expectedContrastRatio})` : undefined,
        allowed,
      });
    }
  }
  return out;
}

// One page per view and theme: the default palette first, then the same page after the
// browser's preference turned to more contrast.
for (const theme of ['light', 'dark'] as const) {
  for (const view of VIEWS) {
    test(`axe: ${view.name}, ${theme}`, async ({ page }) => {
      await openView(page, view, theme);
      await expect(page.locator('html')).not.toHaveClass(/contrast-more/);
      const palette = await findings(page, view);
      test.info().annotations.push({ type: 'axe', description: JSON.stringify(palette) });
      expect.soft(palette.filter((f) => !f.allowed), 'default palette').toEqual([]);

      await page.emulateMedia({ contrast: 'more' });
      await expect(page.locator('html')).toHaveClass(/(^|\s)contrast-more(\s|$)/);
      await settle(page);
      const more = await findings(page, view);
      expect(more, 'contrast mode').toEqual([]);
    });
  }
}

for (const theme of ['light', 'dark'] as const) {
  test(`the desktop shell's high-contrast flag turns the contrast mode on, ${theme}`, async ({ page }) => {
    await page.addInitScript(() => {
      window.__VELTRIM_DESKTOP_CONTRAST__ = 'more';
    });
    await openView(page, VIEWS[0], theme);
    await expect(page.locator('html')).toHaveClass(/(^|\s)contrast-more(\s|$)/);
    expect(await page.evaluate(() => matchMedia('(prefers-contrast: more)').matches)).toBe(false);
    expect(await findings(page, VIEWS[0])).toEqual([]);
    // The shell clears the flag when the desktop's setting goes back.
    await page.evaluate(() => {
      window.__VELTRIM_DESKTOP_CONTRAST__ = 'no-preference';
      window.dispatchEvent(new Event('veltrim:desktop-contrast'));
    });
    await expect(page.locator('html')).not.toHaveClass(/contrast-more/);
  });
}
