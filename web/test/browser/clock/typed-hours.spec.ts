// Typed hours in the daily-income editor, a text field: a text is read as a number from its start
// in every locale (so "7,5" is 7 hours, as "8小时" is 8), and a text that starts with no number
// empties the field and stores nothing. A comma never goes missing, as it would in a number field.
import { expect, test } from '@playwright/test';
import { WORKDAY, openHome, storedLog } from './fixture';

const cases = [
  { text: '7,5', minutes: 420 },
  { text: '1.234,5', minutes: 74 },
  { text: '12,000', minutes: 720 },
  { text: '1,234.5', minutes: 60 },
  { text: '--5', minutes: null },
  { text: ',5', minutes: null },
];

for (const c of cases) {
  test(`typed hours "${c.text}" ${c.minutes === null ? 'store nothing' : `store ${c.minutes} minutes`}`, async ({ page }) => {
    await openHome(page, `${WORKDAY}T08:00:00`);
    await page.locator('.stat-card').nth(1).click();
    const panel = page.getByRole('dialog', { name: '每日收入' });
    await panel.getByRole('button', { name: '编辑历史工作数据' }).click();
    await panel.locator('.income-bar-col').nth(4).click();
    const editor = panel.locator('.income-edit-panel');
    const input = editor.locator('.income-edit-input');
    await input.pressSequentially(c.text);
    await expect(input).toHaveValue(c.text);
    await editor.getByRole('button', { name: '保存' }).click();
    if (c.minutes === null) {
      await expect(input).toHaveValue('');
      expect((await storedLog(page))['2026-03-05']).toBeUndefined();
    } else {
      await expect(editor).toBeHidden();
      expect((await storedLog(page))['2026-03-05'].minutes).toBe(c.minutes);
    }
  });
}
