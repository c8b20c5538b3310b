// A device whose local storage is full: the app still starts, and every change the user makes
// that cannot be stored is reported in an alert, shown nowhere as saved and queued nowhere.
import { expect, test, type Page } from '@playwright/test';
import type { WorkLogEntry } from '../../../src/engine';
import { typedEntry } from '../clock/fixture';
import { TOKEN_KEY, lastSmsCode, openLoginDialog, readStored, seedStorage, setClock, uniquePhone } from '../harness';

const REFUSED = '本机存储失败，修改未能保存';

/** Fills local storage until not even one more character fits. */
async function fillStorage(page: Page): Promise<void> {
  await page.evaluate(() => {
    let size = 1 << 21;
    let n = 0;
    while (size > 0) {
      try {
        localStorage.setItem(`filler-${n}`, 'x'.repeat(size));
        n += 1;
      } catch {
        size = Math.floor(size / 2);
      }
    }
  });
}

/** Collects alert texts (answering them) and the page's uncaught errors. */
function watch(page: Page): { alerts: string[]; errors: string[] } {
  const seen = { alerts: [] as string[], errors: [] as string[] };
  page.on('dialog', async (dialog) => {
    seen.alerts.push(dialog.message());
    await dialog.accept();
  });
  page.on('pageerror', (error) => seen.errors.push(error.message));
  return seen;
}

test('damaged settings on a full storage: the app starts with the repaired settings and says once that the copy was not kept', async ({
  page,
}) => {
  const seen = watch(page);
  await setClock(page, '2026-03-09T10:30:00');
  await page.goto('/');
  await expect(page.locator('.tab-bar')).toBeVisible();
  const damaged = '{"monthlySalary":9000,"payDay":"abc"}';
  await page.evaluate((text) => {
    localStorage.clear();
    localStorage.setItem('salary_params', text);
  }, damaged);
  await fillStorage(page);

  await page.reload();
  await expect(page.locator('.tab-bar .tab-item')).toHaveCount(5);
  await expect(page.locator('.hero-card')).toBeVisible();
  // The clock keeps sampling (each sample reads the settings again) and the settings screen
  // reads them once more: still one report.
  await page.locator('.tab-item', { hasText: '设置' }).click();
  await expect(page.locator('input[data-field="monthlySalary"]')).toHaveValue('9000');
  await expect(page.locator('input[data-field="payDay"]')).toHaveValue('15');
  await page.locator('.tab-item', { hasText: '首页' }).click();
  await expect(page.locator('.hero-card')).toBeVisible();
  expect(seen.alerts).toEqual([REFUSED]);
  expect(seen.errors).toEqual([]);
  expect(await page.evaluate(() => localStorage.getItem('salary_params'))).toBe(damaged);
  expect(await page.evaluate(() => localStorage.getItem('salary_params_recovery_backup'))).toBeNull();
});

interface RefusedCase {
  name: string;
  /** Brings the page to the point where the change is made, storage still writable. */
  open: (page: Page) => Promise<void>;
  /** Makes the change on the full storage. */
  act: (page: Page) => Promise<void>;
  /** Nothing shows the change as saved, and nothing stored it. */
  unchanged: (page: Page) => Promise<void>;
  /** Settings to start from, beside the monthly pay. */
  seed?: Record<string, unknown>;
  /** Dialogs the change asks before the alert (a confirmation, answered yes). */
  asked?: string[];
}

const WORKDAY = '2026-03-09';

const cases: RefusedCase[] = [
  {
    name: 'adding a wish',
    open: async (page) => {
      await page.locator('.tab-item', { hasText: '愿望' }).click();
      await page.getByRole('button', { name: '＋ 添加愿望' }).click();
    },
    act: async (page) => {
      await page.getByPlaceholder('愿望名称（如：新手机）').fill('新手机');
      await page.getByPlaceholder('价格（元）').fill('1999');
      await page.getByRole('button', { name: '添加', exact: true }).click();
    },
    unchanged: async (page) => {
      await expect(page.locator('.wish')).toHaveCount(0);
      await expect(page.locator('.empty-text')).toHaveText('还没有愿望');
      await expect(page.getByPlaceholder('愿望名称（如：新手机）')).toHaveValue('新手机');
      expect(await readStored(page, 'wishlist')).toBeNull();
      expect(await readStored(page, 'sync_outbox:guest')).toBeNull();
    },
  },
  {
    name: 'saving typed hours of a day',
    open: async (page) => {
      await page.locator('.stat-card').nth(1).click();
      const panel = page.getByRole('dialog', { name: '每日收入' });
      await panel.getByRole('button', { name: '编辑历史工作数据' }).click();
      await panel.locator('.income-bar-col').nth(4).click();
    },
    act: async (page) => {
      const editor = page.locator('.income-edit-panel');
      await editor.locator('.income-edit-input').fill('7.5');
      await editor.getByRole('button', { name: '保存' }).click();
    },
    unchanged: async (page) => {
      const panel = page.getByRole('dialog', { name: '每日收入' });
      await expect(panel.locator('.income-edit-panel')).toBeVisible();
      await expect(panel.locator('.income-bar-col').nth(4)).toHaveAttribute('aria-label', /5日工时，0分钟/);
      const log = (await readStored<Record<string, unknown>>(page, 'work_log')) ?? {};
      expect(log['2026-03-05']).toBeUndefined();
    },
  },
  {
    name: 'switching slacking mode on',
    open: async (page) => {
      await expect(page.locator('.fish-btn-text')).toHaveText('摸鱼');
    },
    act: async (page) => {
      await page.locator('.fish-btn').click();
    },
    unchanged: async (page) => {
      await expect(page.locator('.fish-btn-text')).toHaveText('摸鱼');
      await expect(page.locator('.fish-btn')).not.toHaveClass(/\bfishing\b/);
      expect(await readStored(page, 'fishing_state')).toBeNull();
    },
  },
  {
    name: 'returning today to automatic timing',
    seed: { work_log: { [WORKDAY]: typedEntry(90) } },
    asked: ['恢复按作息自动计时？原手工记录会保留副本。'],
    open: async (page) => {
      await expect(page.getByRole('button', { name: '恢复自动计时' })).toBeVisible();
    },
    act: async (page) => {
      await page.getByRole('button', { name: '恢复自动计时' }).click();
    },
    unchanged: async (page) => {
      await expect(page.getByRole('button', { name: '恢复自动计时' })).toBeVisible();
      const log = (await readStored<Record<string, WorkLogEntry>>(page, 'work_log')) ?? {};
      expect(log[WORKDAY]?.billing?.manual).toBe(true);
      expect(await readStored(page, 'manual_work_history')).toBeNull();
    },
  },
  {
    name: 'signing in',
    open: async (page) => {
      await openLoginDialog(page);
      const dialog = page.getByRole('dialog', { name: '手机号登录' });
      const phone = uniquePhone();
      await dialog.locator('#login-phone').fill(phone);
      await dialog.getByRole('button', { name: '获取验证码' }).click();
      await dialog.locator('#login-code').fill(await lastSmsCode(phone, 'login'));
    },
    act: async (page) => {
      await page.getByRole('dialog', { name: '手机号登录' }).getByRole('button', { name: '登录', exact: true }).click();
    },
    unchanged: async (page) => {
      await expect(page.getByRole('dialog', { name: '手机号登录' })).toBeVisible();
      await expect(page.getByRole('dialog', { name: '手机号登录' }).getByRole('button', { name: '登录', exact: true })).toBeVisible();
      await expect(page.locator('.auth-bar .auth-signed-in')).toHaveCount(0);
      expect(await page.evaluate((key) => localStorage.getItem(key), TOKEN_KEY)).toBeNull();
    },
  },
];

/** The desktop shell's word that its data folder's disk is nearly full, as it gives it to a running page. */
async function fillShellDisk(page: Page): Promise<void> {
  await page.evaluate(() => {
    window.__VELTRIM_DISK_FULL__ = true;
  });
}

const fullness: { name: string; fill: (page: Page) => Promise<void> }[] = [
  { name: 'a full storage', fill: fillStorage },
  { name: "the shell's full disk", fill: fillShellDisk },
];

for (const refused of cases) for (const full of fullness) {
  test(`${refused.name} on ${full.name} is refused with an alert and shown nowhere as saved`, async ({ page }) => {
    const seen = watch(page);
    await seedStorage(page, { salary_params: { monthlySalary: 7500 }, theme_mode: 'light', ...refused.seed });
    // Before working hours, so that the clock itself has nothing to store.
    await setClock(page, `${WORKDAY}T08:00:00`, { paused: true });
    await page.goto('/');
    await expect(page.locator('.hero-card')).toBeVisible();
    await refused.open(page);
    await full.fill(page);

    await refused.act(page);
    await expect.poll(() => seen.alerts).toEqual([...(refused.asked ?? []), REFUSED]);
    await refused.unchanged(page);
    expect(seen.errors).toEqual([]);
  });
}

test("once the shell's disk has room again a change is stored without a reload", async ({ page }) => {
  const seen = watch(page);
  await seedStorage(page, { salary_params: { monthlySalary: 7500 }, theme_mode: 'light' });
  await setClock(page, `${WORKDAY}T08:00:00`, { paused: true });
  await page.goto('/');
  await page.locator('.tab-item', { hasText: '愿望' }).click();
  await fillShellDisk(page);
  await page.getByRole('button', { name: '＋ 添加愿望' }).click();
  await page.getByPlaceholder('愿望名称（如：新手机）').fill('新手机');
  await page.getByPlaceholder('价格（元）').fill('1999');
  await page.getByRole('button', { name: '添加', exact: true }).click();
  await expect.poll(() => seen.alerts).toEqual([REFUSED]);

  await page.evaluate(() => {
    window.__VELTRIM_DISK_FULL__ = false;
  });
  await page.getByRole('button', { name: '添加', exact: true }).click();
  await expect(page.locator('.wish')).toHaveCount(1);
  expect(await readStored(page, 'wishlist')).toEqual([expect.objectContaining({ name: '新手机', price: 1999 })]);
  expect(seen.alerts).toEqual([REFUSED]);
  expect(seen.errors).toEqual([]);
});
