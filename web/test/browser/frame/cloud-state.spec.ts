import { expect, test } from '@playwright/test';
import { serviceKeepsNewerSettings } from '../harness';

test('settings the service keeps in a newer version are shown as soon as a send is answered with them', async ({ page }) => {
  const service = await serviceKeepsNewerSettings(page, {}, { monthlySalary: 8800 });
  await page.goto('/');
  const hourly = page.locator('.info-row', { hasText: '时薪' }).locator('.info-value');
  await expect(page.locator('.sync-status')).toHaveText('本机修改已保留，等待同步');
  await expect(hourly).toHaveText('¥0.00/时');

  // The answer replaces the stored settings through the store, which publishes them to the screen.
  await service.answer();
  await expect(page.locator('.sync-status')).toHaveText('已按最新修改同步');
  await expect(hourly).not.toHaveText('¥0.00/时');
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('salary_params') ?? 'null') as { monthlySalary?: number } | null);
  expect(stored?.monthlySalary).toBe(8800);
});
