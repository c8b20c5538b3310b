import { expect, test } from '@playwright/test';

test('veltrim:cloud-state reloads the settings that the sync layer wrote', async ({ page }) => {
  await page.goto('/');
  const hourly = page.locator('.info-row', { hasText: '时薪' }).locator('.info-value');
  await expect(hourly).toHaveText('¥0.00/时');

  // The sync layer writes storage directly; the screens see it only after the event.
  await page.evaluate(() => {
    const stored = JSON.parse(localStorage.getItem('salary_params') ?? '{}') as Record<string, unknown>;
    localStorage.setItem('salary_params', JSON.stringify({ ...stored, monthlySalary: 8800 }));
  });
  await page.waitForTimeout(300);
  await expect(hourly).toHaveText('¥0.00/时');

  await page.evaluate(() => window.dispatchEvent(new Event('veltrim:cloud-state')));
  await expect(hourly).not.toHaveText('¥0.00/时');
});
