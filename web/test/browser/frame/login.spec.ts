import { expect, test, type Page } from '@playwright/test';
import {
  TOKEN_KEY,
  lastSmsCode,
  openLoginDialog,
  readStorage,
  serviceFaults,
  setClock,
  signInThroughDialog,
  uniquePhone,
} from '../harness';

const loginDialog = (page: Page) => page.getByRole('dialog', { name: '手机号登录' });
const focusedText = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    return el?.id ? `#${el.id}` : (el?.textContent ?? '').trim();
  });

/** Clicks the backdrop of a dialog at its top left corner, outside the panel. */
async function clickMask(page: Page, selector: string): Promise<void> {
  await page.locator(selector).click({ position: { x: 4, y: 4 } });
}

test.describe('sign-in dialog', () => {
  test.beforeEach(async ({ page }) => {
    await page.goto('/');
    await openLoginDialog(page);
  });

  test('has its structure, texts and labels', async ({ page }) => {
    const dialog = loginDialog(page);
    await expect(dialog).toHaveAttribute('aria-modal', 'true');
    await expect(dialog).toHaveAttribute('tabindex', '-1');
    await expect(dialog).toHaveClass(/\bmodal-panel\b/);
    await expect(page.locator('.modal-mask[role="presentation"] > .modal-panel')).toHaveCount(1);
    await expect(dialog.locator('.modal-title')).toHaveText('手机号登录');
    await expect(dialog.locator('.modal-desc')).toHaveText('未注册的手机号将自动注册');
    await expect(dialog.locator('p', { has: page.getByRole('button', { name: '隐私说明' }) })).toHaveText(
      '隐私说明 · 用户协议',
    );
    const phone = page.getByLabel('手机号', { exact: true });
    await expect(phone).toHaveAttribute('id', 'login-phone');
    await expect(phone).toHaveAttribute('type', 'tel');
    await expect(phone).toHaveAttribute('maxlength', '11');
    await expect(phone).toHaveAttribute('placeholder', '请输入手机号');
    await expect(dialog.locator('.login-send.login-send-full')).toHaveText('获取验证码');
    await expect(dialog.locator('#login-code')).toHaveCount(0);
    await expect(dialog.locator('.modal-actions .modal-btn-cancel')).toHaveText('取消');
    await expect(dialog.locator('.modal-actions .modal-btn-confirm')).toHaveText('登录');
    await expect(dialog.locator('.login-error')).toHaveCount(0);
    // The dialog lies over the tab bar.
    const z = await page.locator('.modal-mask').evaluate((el) => getComputedStyle(el).zIndex);
    expect(z).toBe('2000');
  });

  test('focus starts on 隐私说明 and Tab and Shift+Tab wrap around the panel', async ({ page }) => {
    await expect.poll(() => focusedText(page)).toBe('隐私说明');
    const order = ['用户协议', '#login-phone', '获取验证码', '取消', '登录', '隐私说明'];
    for (const expected of order) {
      await page.keyboard.press('Tab');
      expect(await focusedText(page)).toBe(expected);
    }
    await page.keyboard.press('Shift+Tab');
    expect(await focusedText(page)).toBe('登录');
    await page.keyboard.press('Shift+Tab');
    expect(await focusedText(page)).toBe('取消');
  });

  test('a click inside the panel keeps it open, the backdrop and Escape close it', async ({ page }) => {
    await loginDialog(page).locator('.modal-desc').click();
    await expect(loginDialog(page)).toBeVisible();
    await clickMask(page, '.modal-mask');
    await expect(loginDialog(page)).toHaveCount(0);

    await openLoginDialog(page);
    await page.keyboard.press('Escape');
    await expect(loginDialog(page)).toHaveCount(0);

    await openLoginDialog(page);
    await loginDialog(page).getByRole('button', { name: '取消' }).click();
    await expect(loginDialog(page)).toHaveCount(0);
  });

  test('the legal dialog lies over it and takes Escape and Tab alone', async ({ page }) => {
    for (const [button, heading, first] of [
      ['隐私说明', '隐私说明', '运营主体：青岩软件开发工作室。'],
      ['用户协议', '用户协议', '本服务由青岩软件开发工作室运营'],
    ] as const) {
      await loginDialog(page).getByRole('button', { name: button }).click();
      const legal = page.getByRole('dialog', { name: heading });
      await expect(legal).toBeVisible();
      await expect(legal.getByRole('heading')).toHaveText(heading);
      await expect(legal.locator('p').first()).toContainText(first);
      await expect(legal.locator('p')).toHaveCount(heading === '隐私说明' ? 8 : 5);
      await expect.poll(() => focusedText(page)).toBe('返回登录');
      const z = await page.locator('.legal-mask').evaluate((el) => getComputedStyle(el).zIndex);
      expect(z).toBe('4000');
      // Its backdrop carries the two classes and no role, unlike the sign-in dialog's.
      const mask = page.locator('.modal-mask.legal-mask');
      await expect(mask).toHaveCount(1);
      expect(await mask.getAttribute('role')).toBeNull();
      await expect(page.locator('.modal-mask:not(.legal-mask)')).toHaveAttribute('role', 'presentation');

      // Tab stays on the one button; a click on the legal backdrop does nothing.
      await page.keyboard.press('Tab');
      expect(await focusedText(page)).toBe('返回登录');
      await page.keyboard.press('Shift+Tab');
      expect(await focusedText(page)).toBe('返回登录');
      await clickMask(page, '.legal-mask');
      await expect(legal).toBeVisible();

      // Escape closes only the legal dialog and gives the focus back to its opener.
      await page.keyboard.press('Escape');
      await expect(legal).toHaveCount(0);
      await expect(loginDialog(page)).toBeVisible();
      expect(await focusedText(page)).toBe(button);
    }

    // 返回登录 closes it too, leaving the sign-in dialog as it was.
    await page.locator('#login-phone').fill('138');
    await loginDialog(page).getByRole('button', { name: '用户协议' }).click();
    await page.getByRole('button', { name: '返回登录' }).click();
    await expect(page.getByRole('dialog', { name: '用户协议' })).toHaveCount(0);
    await expect(page.locator('#login-phone')).toHaveValue('138');

    await page.keyboard.press('Escape');
    await expect(loginDialog(page)).toHaveCount(0);
  });

  test('Enter in a field sends nothing', async ({ page }) => {
    const apiCalls: string[] = [];
    page.on('request', (req) => {
      if (req.url().includes('/api/sms') || req.url().includes('/api/login')) apiCalls.push(req.url());
    });
    const phone = page.locator('#login-phone');
    await phone.fill(uniquePhone());
    await phone.press('Enter');
    await page.waitForTimeout(300);
    expect(apiCalls).toEqual([]);
    await expect(loginDialog(page).locator('.login-send-full')).toBeVisible();
    await expect(loginDialog(page)).toBeVisible();
  });

  test('a bad phone number shows the error line and sends nothing', async ({ page }) => {
    let sent = 0;
    page.on('request', (req) => {
      if (req.url().includes('/api/sms/send')) sent++;
    });
    await page.locator('#login-phone').fill('2380013800');
    await loginDialog(page).getByRole('button', { name: '获取验证码' }).click();
    await expect(loginDialog(page).locator('span.auth-error.login-error')).toHaveText('请输入正确的手机号');
    expect(sent).toBe(0);
  });
});

test('the code step counts down from 60s and the send button only looks disabled', async ({ page }) => {
  await setClock(page, '2025-03-10T10:30:00', { paused: true });
  await page.goto('/');
  await openLoginDialog(page);
  const dialog = loginDialog(page);
  const phone = uniquePhone();
  await dialog.locator('#login-phone').fill(phone);
  await dialog.locator('.login-send-full').click();

  const code = dialog.locator('#login-code');
  await expect(code).toBeVisible();
  await expect(code).toHaveAttribute('type', 'tel');
  await expect(code).toHaveAttribute('maxlength', '6');
  await expect(code).toHaveAttribute('placeholder', '6位验证码');
  await expect(code).toHaveClass(/\blogin-input\b.*\blogin-code\b|\blogin-code\b.*\blogin-input\b/);
  await expect(dialog.locator('.login-send-full')).toHaveCount(0);

  const send = dialog.locator('.login-field .login-send');
  await expect(send).toHaveText('60s');
  await expect(send).toHaveClass(/\bdisabled\b/);
  await expect(send).toBeEnabled();
  await page.clock.runFor(1000);
  await expect(send).toHaveText('59s');
  await page.clock.runFor(58_000);
  await expect(send).toHaveText('1s');

  // A click while the countdown runs asks for nothing.
  let sent = 0;
  page.on('request', (req) => {
    if (req.url().includes('/api/sms/send')) sent++;
  });
  await send.click();
  await page.clock.runFor(1000);
  await expect(send).toHaveText('获取验证码');
  await expect(send).not.toHaveClass(/\bdisabled\b/);
  expect(sent).toBe(0);

  // Enter in the code field signs nothing in.
  let logins = 0;
  page.on('request', (req) => {
    if (req.url().includes('/api/login/sms')) logins++;
  });
  await code.fill(await lastSmsCode(phone));
  await code.press('Enter');
  await page.waitForTimeout(300);
  expect(logins).toBe(0);
  await expect(dialog).toBeVisible();
});

test('the dialog cannot be closed while the code request runs', async ({ page }) => {
  await page.goto('/');
  await openLoginDialog(page);
  const dialog = loginDialog(page);
  await dialog.locator('#login-phone').fill(uniquePhone());
  // The code request is held until every attempt to close has been made, however slow the
  // machine is.
  let release!: () => void;
  const held = new Promise<void>((resolve) => (release = resolve));
  await page.route('**/api/sms/send', async (route) => {
    await held;
    await route.continue();
  });
  try {
    await dialog.locator('.login-send-full').click();
    await expect(dialog.locator('.login-send-full')).toHaveClass(/\bdisabled\b/);
    await page.keyboard.press('Escape');
    await clickMask(page, '.modal-mask');
    await dialog.getByRole('button', { name: '取消' }).click();
    await expect(dialog).toBeVisible();
  } finally {
    release();
  }
  await expect(dialog.locator('#login-code')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(dialog).toHaveCount(0);
});

test('signing in through the dialog stores the token and closes it', async ({ page }) => {
  await page.goto('/');
  await openLoginDialog(page);
  await signInThroughDialog(page);
  const stored = await readStorage(page);
  expect(stored[TOKEN_KEY]).toBeTruthy();
  await expect(page.locator('.auth-bar .auth-signed-in')).toBeVisible();
});
