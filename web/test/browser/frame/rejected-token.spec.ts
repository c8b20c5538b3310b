// A token the service rejects ends the session however the start-up's answers are ordered: the
// outbox's first send and the session check may each get their 401 first.
import { expect, test } from '@playwright/test';
import { TOKEN_KEY, seedStorage, setClock } from '../harness';

const TIP = '当前无法连接云端，本机数据仍可使用';

for (const first of ['work-log send', 'session check'] as const) {
  test(`a rejected token shows the user signed out when the ${first} is answered first`, async ({ page }) => {
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    // 10:30 on a Monday: the home screen samples today's minutes and queues the day at once.
    await setClock(page, '2026-03-09T10:30:00', { paused: true });
    await seedStorage(page, { data_owner_uid: '424242', theme_mode: 'light' }, { [TOKEN_KEY]: 'token-the-service-never-issued' });

    let releaseMe!: () => void;
    const meReleased = new Promise<void>((resolve) => (releaseMe = resolve));
    let releaseSend!: () => void;
    const sendReleased = new Promise<void>((resolve) => (releaseSend = resolve));
    const answered: string[] = [];
    await page.route('**/api/me', async (route) => {
      if (first === 'work-log send') await meReleased;
      const response = await route.fetch();
      answered.push(`me ${response.status()}`);
      await route.fulfill({ response });
    });
    await page.route('**/api/work-log/**', async (route) => {
      if (first === 'session check') await sendReleased;
      const response = await route.fetch();
      answered.push(`work-log ${response.status()}`);
      await route.fulfill({ response });
    });

    await page.goto('/');
    const bar = page.locator('.auth-bar');
    if (first === 'work-log send') {
      // The send's 401 removes the token while the session check still waits for its answer.
      await expect.poll(() => page.evaluate((key) => localStorage.getItem(key), TOKEN_KEY)).toBeNull();
      await expect(bar.locator('.auth-signed-in')).toBeVisible();
      releaseMe();
    } else {
      await expect(bar.getByRole('button', { name: '手机号登录' })).toBeVisible();
      releaseSend();
    }
    await expect.poll(() => answered.length).toBe(2);
    expect(answered[0]).toBe(first === 'work-log send' ? 'work-log 401' : 'me 401');

    await expect(bar.getByRole('button', { name: '手机号登录' })).toBeVisible();
    await expect(bar.locator('.auth-signed-in')).toHaveCount(0);
    await expect(bar.locator('.auth-tip')).toHaveCount(0);
    await expect(bar).not.toContainText(TIP);
    expect(await page.evaluate((key) => localStorage.getItem(key), TOKEN_KEY)).toBeNull();
    expect(errors).toEqual([]);
  });
}
