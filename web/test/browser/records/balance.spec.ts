import { expect, test, type Page } from '@playwright/test';
import { seedStorage, serviceKeepsNewerSettings, setClock, shootLightAndDark } from '../harness';

async function openBalance(page: Page): Promise<void> {
  await page.goto('/');
  await page.locator('.tab-item', { hasText: '月账' }).click();
  await expect(page.locator('.detail-title')).toHaveText('本月概览');
}

function gridValue(page: Page, label: string) {
  return page.locator('.grid-item', { has: page.locator('.grid-label', { hasText: label }) }).locator('.grid-value');
}

function detailValue(page: Page, label: string) {
  return page.locator('.detail-row', { has: page.locator('.detail-label', { hasText: label }) }).locator('.detail-value');
}

test.describe('pay-day line', () => {
  const cases = [
    { now: '2025-03-15T10:00:00', payDay: 15, sub: '今天发薪', shown: '每月 15 日' },
    { now: '2025-03-14T10:00:00', payDay: 15, sub: '距离发薪日还有 1 天', shown: '每月 15 日' },
    { now: '2025-04-10T10:00:00', payDay: 31, sub: '距离发薪日还有 20 天', shown: '每月 31 日' },
    { now: '2025-04-30T10:00:00', payDay: 31, sub: '今天发薪', shown: '每月 31 日' },
  ];
  for (const c of cases) {
    test(`${c.now} with pay day ${c.payDay}`, async ({ page }) => {
      await setClock(page, c.now);
      await seedStorage(page, { salary_params: { payDay: c.payDay } });
      await openBalance(page);
      await expect(page.locator('.hero-sub')).toHaveText(c.sub);
      await expect(detailValue(page, '发薪日')).toHaveText(c.shown);
      await expect(detailValue(page, '本月天数')).toHaveText(c.now.startsWith('2025-04') ? '30 天' : '31 天');
    });
  }
});

test('monthly pay: worked days, estimate mark and the figures', async ({ page }) => {
  // Monday 10 March 2025, 08:00: five past working days (3 to 7 March), nothing earned today yet.
  await setClock(page, '2025-03-10T08:00:00', { paused: true });
  await seedStorage(page, { salary_params: { salaryType: 'monthly', monthlySalary: 8700, scheduleType: 'single' } });
  await openBalance(page);
  await expect(page.locator('.hero-label')).toHaveText('2025年3月 · 已赚（含估算）');
  await expect(gridValue(page, '已工作天数')).toHaveText('7 天');
  await expect(detailValue(page, '已过工作日')).toHaveText('7 天');
  await expect(detailValue(page, '排班方式')).toHaveText('单休');
  // 8700 / 26 days / 8 hours
  await expect(gridValue(page, '时薪')).toHaveText('¥41.83');
  await expect(gridValue(page, '日均日薪')).toHaveText('¥334.62');
  await expect(gridValue(page, '今日已赚')).toHaveText('¥0.00');
  await expect(page.locator('.hero-amount')).toHaveText('¥2,342.31');

  // Once today's amount is above zero, today counts as a worked day.
  await page.clock.runFor('02:30:00');
  await expect(gridValue(page, '已工作天数')).toHaveText('8 天');
  await expect(gridValue(page, '今日已赚')).toHaveText('¥62.74');
});

test('hourly pay: hours to one decimal, ungrouped hourly rate beside grouped amounts', async ({ page }) => {
  await setClock(page, '2025-03-10T10:30:00', { paused: true });
  await seedStorage(page, { salary_params: { salaryType: 'hourly', hourlySalary: 1234.5 } });
  await openBalance(page);
  await expect(gridValue(page, '时薪')).toHaveText('¥1234.50');
  await expect(gridValue(page, '日均日薪')).toHaveText('¥9,876.00');
  await expect(gridValue(page, '已工作时长')).toHaveText('1.5 小时');
  await expect(detailValue(page, '本月记录工时（含今日）')).toHaveText('1.5 小时');
  await expect(gridValue(page, '今日已赚')).toHaveText('¥1,851.75');
  await expect(page.locator('.grid-label', { hasText: '已工作天数' })).toHaveCount(0);
  await shootLightAndDark(page, 'balance-hourly');
});

test('follows settings replaced by the sync layer at once', async ({ page }) => {
  await setClock(page, '2025-03-10T08:00:00', { paused: true });
  const local = { salaryType: 'hourly', hourlySalary: 20 } as const;
  const service = await serviceKeepsNewerSettings(page, local, { ...local, hourlySalary: 30, scheduleType: 'alt' });
  await openBalance(page);
  await expect(page.locator('.sync-status')).toHaveText('本机修改已保留，等待同步');
  await expect(gridValue(page, '时薪')).toHaveText('¥20.00');
  await service.answer();
  // The clock is paused: only the store publication can have refreshed the figures.
  await expect(gridValue(page, '时薪')).toHaveText('¥30.00');
  await expect(detailValue(page, '排班方式')).toHaveText('大小周');
});

test('screenshots of the monthly balance', async ({ page }) => {
  await setClock(page, '2025-03-10T15:00:00', { paused: true });
  await seedStorage(page, { salary_params: { salaryType: 'monthly', monthlySalary: 12000 } });
  await openBalance(page);
  await shootLightAndDark(page, 'balance-monthly');
});
