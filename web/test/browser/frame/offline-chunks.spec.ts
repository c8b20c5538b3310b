// Code that loads on demand while the connection is gone: each screen, dialog and sheet says in its
// place that it could not load, changes nothing stored and raises no page error; once the
// connection is back, the next opening fetches it and it opens. The same for the chunks the
// session check and the export load.
import { expect, test, type Locator, type Page } from '@playwright/test';
import { WORKDAY, openHome } from '../clock/fixture';
import { openLoginDialog, readStorage, readStored, recordDialogs, signIn } from '../harness';

const LOAD_FAILED = '加载失败，请检查网络后重试';

/** Every page error and every unhandled rejection the console reports. */
function watchErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(`pageerror: ${error.message}`));
  page.on('console', (message) => {
    if (/unhandled|uncaught/i.test(message.text())) errors.push(`console: ${message.text()}`);
  });
  return errors;
}

/** Counts the requests for the on-demand chunks whose file names start with `prefix`. */
function countRequests(page: Page, prefix: string): () => number {
  let count = 0;
  page.on('request', (request) => {
    if (new URL(request.url()).pathname.startsWith(`/assets/${prefix}-`)) count++;
  });
  return () => count;
}

const tab = (page: Page, text: string) => page.locator('.tab-bar .tab-item', { hasText: text });
const dialog = (page: Page, name: string) => page.getByRole('dialog', { name });
const loginDialog = (page: Page) => dialog(page, '手机号登录');
const screenFailure = (page: Page) => page.locator('.page-slide .load-failed');
const sheetFailure = (page: Page) => page.locator('.sheet-failed');

interface Case {
  name: string;
  /** The file name of the chunk that brings it, up to the hash. */
  chunk: string;
  /** Brings the page to where the opening starts (with the connection still there). */
  before?: (page: Page) => Promise<void>;
  open: (page: Page) => Promise<void>;
  /** Where the failure is said. */
  failure: (page: Page) => Locator;
  /** What shows once it opened. */
  opened: (page: Page) => Locator;
  /** More of what came with it, checked once it opened. */
  after?: (page: Page) => Promise<void>;
}

const CASES: Case[] = [
  {
    name: 'the extra-income screen',
    chunk: 'LedgerView',
    open: (page) => tab(page, '外快').click(),
    failure: screenFailure,
    opened: (page) => page.getByText('工钱账本'),
  },
  {
    name: 'the month screen',
    chunk: 'BalanceView',
    open: (page) => tab(page, '月账').click(),
    failure: screenFailure,
    opened: (page) => page.getByText('本月概览'),
  },
  {
    name: 'the wish list',
    chunk: 'WishlistView',
    open: (page) => tab(page, '愿望').click(),
    failure: screenFailure,
    opened: (page) => page.getByText('愿望清单', { exact: true }),
  },
  {
    name: 'the settings screen with its account deletion',
    chunk: 'ParamsView',
    open: (page) => tab(page, '设置').click(),
    failure: screenFailure,
    opened: (page) => page.getByText('把规则调成自己的样子'),
    after: async (page) => {
      await page.getByRole('button', { name: '注销账号' }).click();
      await expect(page.getByLabel('本人手机验证码')).toBeVisible();
    },
  },
  {
    name: 'the sign-in dialog',
    chunk: 'LoginModal',
    open: (page) => page.locator('.auth-bar').getByRole('button', { name: '手机号登录' }).click(),
    failure: (page) => page.locator('.auth-bar .auth-error'),
    opened: loginDialog,
    after: async (page) => {
      await expect(page.locator('.auth-bar .auth-error')).toHaveCount(0);
    },
  },
  {
    name: 'the legal dialog',
    chunk: 'LegalModal',
    before: openLoginDialog,
    open: (page) => loginDialog(page).getByRole('button', { name: '隐私说明' }).click(),
    failure: (page) => loginDialog(page).locator('.login-error'),
    opened: (page) => dialog(page, '隐私说明'),
  },
  {
    name: 'the overtime sheet',
    chunk: 'OvertimeSheet',
    open: (page) => page.locator('.overtime-card .switch').click(),
    failure: sheetFailure,
    opened: (page) => dialog(page, '设置加班时长'),
  },
  {
    name: 'the calendar sheet',
    chunk: 'CalendarSheet',
    open: (page) => page.locator('.stat-card').first().click(),
    failure: sheetFailure,
    opened: (page) => dialog(page, '工作日日历'),
  },
  {
    name: 'the daily-income sheet',
    chunk: 'IncomeSheet',
    open: (page) => page.locator('.stat-card').nth(1).click(),
    failure: sheetFailure,
    opened: (page) => dialog(page, '每日收入'),
  },
];

test.describe('on-demand code with the connection cut', () => {
  for (const c of CASES) {
    test(`${c.name} says it could not load and opens at the next try`, async ({ page, context }) => {
      const errors = watchErrors(page);
      const requests = countRequests(page, c.chunk);
      await openHome(page, `${WORKDAY}T17:00:00`);
      if (c.before) await c.before(page);
      const stored = await readStorage(page);

      await context.setOffline(true);
      await c.open(page);
      await expect(c.failure(page)).toHaveText(LOAD_FAILED);
      await expect(c.opened(page)).toHaveCount(0);
      // A second try while still cut off asks again, and fails the same way.
      const asked = requests();
      expect(asked).toBeGreaterThan(0);
      await c.open(page);
      await expect.poll(requests).toBeGreaterThan(asked);
      await expect(c.failure(page)).toHaveText(LOAD_FAILED);
      await expect(c.opened(page)).toHaveCount(0);
      expect(await readStorage(page)).toEqual(stored);

      await context.setOffline(false);
      await c.open(page);
      await expect(c.opened(page)).toBeVisible();
      await expect(c.failure(page)).toHaveCount(0);
      if (c.after) await c.after(page);
      expect(await readStorage(page)).toEqual(stored);
      expect(errors).toEqual([]);
    });
  }

  test('the overtime switch falls back to the stored value when its sheet does not come', async ({ page, context }) => {
    const errors = watchErrors(page);
    await openHome(page, `${WORKDAY}T17:00:00`);
    const stored = await readStorage(page);
    const toggle = page.locator('.overtime-card .switch');
    await context.setOffline(true);
    for (let i = 0; i < 2; i++) {
      await toggle.click();
      await expect(sheetFailure(page)).toHaveText(LOAD_FAILED);
      await expect(toggle).not.toBeChecked();
    }
    expect(await readStorage(page)).toEqual(stored);
    expect(errors).toEqual([]);
  });
});

test.describe('a shared chunk that does not arrive', () => {
  test('without the focus trap the sheets and dialogs do not open; once it comes they do, trapping the focus', async ({ page }) => {
    const errors = watchErrors(page);
    await openHome(page, `${WORKDAY}T17:00:00`);
    const stored = await readStorage(page);
    const trap = '**/assets/focus-trap-*.js';
    await page.route(trap, (route) => route.abort('internetdisconnected'));

    await page.locator('.stat-card').first().click();
    await expect(sheetFailure(page)).toHaveText(LOAD_FAILED);
    await page.locator('.auth-bar').getByRole('button', { name: '手机号登录' }).click();
    await expect(page.locator('.auth-bar .auth-error')).toHaveText(LOAD_FAILED);
    await expect(page.getByRole('dialog')).toHaveCount(0);

    await page.unroute(trap);
    await page.locator('.stat-card').first().click();
    const calendar = dialog(page, '工作日日历');
    await expect(calendar.locator('.cal-nav').first()).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(calendar).toBeHidden();
    await openLoginDialog(page);
    await expect(loginDialog(page).locator(':focus')).toHaveCount(1);
    expect(await readStorage(page)).toEqual(stored);
    expect(errors).toEqual([]);
  });

  test('a pull whose code does not arrive leaves the session signed in and runs at the next session check', async ({ page }) => {
    const errors = watchErrors(page);
    const pull = '**/assets/pull-*.js';
    const failed = new Promise<void>((resolve) => {
      void page.route(pull, async (route) => {
        await route.abort('internetdisconnected');
        resolve();
      });
    });
    const session = await signIn(page);
    await page.goto('/');
    await failed;
    await expect(page.locator('.auth-bar .auth-signed-in')).toBeVisible();
    const stored = await readStorage(page);
    expect(stored.data_owner_uid).toBeUndefined();

    await page.unroute(pull);
    // Coming back to the home screen checks the session again.
    await tab(page, '外快').click();
    await expect(page.getByText('工钱账本')).toBeVisible();
    await tab(page, '首页').click();
    await expect.poll(() => readStored(page, 'data_owner_uid'), { timeout: 10_000 }).toBe(session.id);
    expect(errors).toEqual([]);
  });

  test('an export in the shell whose two commands do not arrive fails with its alert and saves at the next try', async ({ page }) => {
    const errors = watchErrors(page);
    const dialogs = recordDialogs(page);
    await page.addInitScript(() => {
      const calls: string[] = [];
      Object.assign(window, {
        __VELTRIM_SHELL__: true,
        __VELTRIM_TEST_CALLS__: calls,
        __VELTRIM_IPC__: {
          invoke: async (command: string) => {
            calls.push(command);
            return command === 'plugin:dialog|save' ? '/tmp/Veltrim-data.json' : null;
          },
        },
      });
    });
    const commands = '**/assets/{dialog,fs}-*.js';
    await page.route(commands, (route) => route.abort('internetdisconnected'));
    await page.goto('/');
    await tab(page, '设置').click();
    const exportButton = page.getByRole('button', { name: '导出账号与本机数据' });
    const stored = await readStorage(page);
    const calls = () => page.evaluate(() => (window as unknown as { __VELTRIM_TEST_CALLS__: string[] }).__VELTRIM_TEST_CALLS__);

    await exportButton.click();
    await expect.poll(() => dialogs.seen).toEqual(['alert: 导出失败，请稍后重试']);
    expect(await calls()).toEqual([]);
    expect(await readStorage(page)).toEqual(stored);

    await page.unroute(commands);
    await exportButton.click();
    await expect.poll(() => dialogs.seen).toEqual(['alert: 导出失败，请稍后重试', 'alert: 数据已保存到所选文件']);
    expect(await calls()).toEqual(['plugin:dialog|save', 'plugin:fs|write_text_file']);
    expect(errors).toEqual([]);
  });
});
