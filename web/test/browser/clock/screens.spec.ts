// Screenshots of the home screen and its sheets in light and dark, for checking by eye
// (written to test-results/screenshots/).
import { expect, test, type Page } from '@playwright/test';
import { shoot, shootLightAndDark } from '../harness';
import { WORKDAY, openHome, typedEntry, type Seed } from './fixture';

const MONTH: Seed = {
  workLog: {
    '2026-03-02': typedEntry(480),
    '2026-03-03': typedEntry(540),
    '2026-03-04': typedEntry(450),
    '2026-03-05': typedEntry(300),
    '2026-03-06': typedEntry(480),
  },
};

async function settle(page: Page): Promise<void> {
  // Let the sheets' entrance and the strips' transitions finish (real time, not the page clock).
  await page.waitForTimeout(700);
}

for (const [name, time] of [
  ['home-at-work', '10:30:00'],
  ['home-at-lunch', '12:30:00'],
  ['home-after-work', '19:00:00'],
] as const) {
  test(`screenshot ${name}`, async ({ page }) => {
    await openHome(page, `${WORKDAY}T${time}`, { ...MONTH, settings: { isOvertime: true, overtimeHours: 2 } });
    await settle(page);
    await shootLightAndDark(page, name);
    await expect(page.locator('html')).toHaveClass(/dark/);
  });
}

const SHEETS: { name: string; open: (page: Page) => Promise<void> }[] = [
  {
    name: 'sheet-overtime',
    open: async (page) => {
      await page.locator('.overtime-card .switch').check();
      await page.getByRole('button', { name: '2h' }).click();
    },
  },
  {
    name: 'sheet-calendar',
    open: async (page) => {
      await page.locator('.stat-card').first().click();
    },
  },
  {
    name: 'sheet-income',
    open: async (page) => {
      await page.locator('.stat-card').nth(1).click();
    },
  },
  {
    name: 'sheet-income-editor',
    open: async (page) => {
      await page.locator('.stat-card').nth(1).click();
      await page.getByRole('button', { name: '编辑历史工作数据' }).click();
      await page.locator('.income-bar-col').nth(3).click();
    },
  },
];

for (const { name, open } of SHEETS) {
  test(`screenshot ${name}`, async ({ page }) => {
    await openHome(page, `${WORKDAY}T15:20:00`, MONTH);
    for (const theme of ['light', 'dark'] as const) {
      await page.evaluate((m) => localStorage.setItem('theme_mode', JSON.stringify(m)), theme);
      await page.reload();
      await expect(page.locator('.hero-card')).toBeVisible();
      await open(page);
      await expect(page.getByRole('dialog')).toBeVisible();
      await settle(page);
      await shoot(page, `${name}-${theme}`);
    }
  });
}
