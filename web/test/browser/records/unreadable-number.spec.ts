// The ledger's amount and the wish price holding a text the browser cannot read as a number
// (validity.badInput, an empty value): refused with the form's own message, never stored as 0 or
// as an empty amount; the same form then takes a valid amount.
import { expect, test, type Page } from '@playwright/test';
import { readStored, recordDialogs, setClock } from '../harness';

interface Form {
  tab: string;
  title: string;
  open: string;
  amount: string;
  message: string;
  /** Fills what the form needs beside the amount. */
  prepare: (page: Page) => Promise<void>;
  /** The stored records (the ledger's or the wishes), [] when none. */
  stored: (page: Page) => Promise<{ amount: number }[]>;
}

const FORMS: Form[] = [
  {
    tab: '外快',
    title: '工钱账本',
    open: '＋ 添加额外收入',
    amount: '金额（元）',
    message: '请输入有效金额',
    prepare: async (page) => page.getByPlaceholder('备注（如：本月提成）').fill('提成'),
    stored: async (page) =>
      ((await readStored<{ extraIncome?: { amount: number }[] }>(page, 'salary_params'))?.extraIncome ?? []).map((r) => ({ amount: r.amount })),
  },
  {
    tab: '愿望',
    title: '愿望清单',
    open: '＋ 添加愿望',
    amount: '价格（元）',
    message: '请输入有效价格',
    prepare: async (page) => page.getByPlaceholder('愿望名称（如：新手机）').fill('耳机'),
    stored: async (page) => ((await readStored<{ price: number }[]>(page, 'wishlist')) ?? []).map((w) => ({ amount: w.price })),
  },
];

const UNREADABLE = ['1e', '--5', '1e-'];

test.beforeEach(async ({ page }) => {
  await setClock(page, '2025-03-20T10:00:00');
});

for (const form of FORMS) {
  test(`${form.title}: ${UNREADABLE.join(', ')} are refused with "${form.message}", then 12.5 is added`, async ({ page }) => {
    const dialogs = recordDialogs(page);
    await page.goto('/');
    await page.locator('.tab-item', { hasText: form.tab }).click();
    await expect(page.locator('.header-title')).toHaveText(form.title);
    await page.getByRole('button', { name: form.open }).click();
    await form.prepare(page);
    const amount = page.getByPlaceholder(form.amount);
    for (const text of UNREADABLE) {
      await amount.fill('');
      await amount.pressSequentially(text);
      expect(await amount.evaluate((el: HTMLInputElement) => el.validity.badInput)).toBe(true);
      await page.getByRole('button', { name: '添加', exact: true }).click();
    }
    await expect.poll(() => dialogs.seen).toEqual(UNREADABLE.map(() => `alert: ${form.message}`));
    await expect(page.locator('.add-form')).toBeVisible();
    expect(await form.stored(page)).toEqual([]);

    await amount.fill('12.5');
    await page.getByRole('button', { name: '添加', exact: true }).click();
    await expect(page.locator('.add-form')).toHaveCount(0);
    expect(await form.stored(page)).toEqual([{ amount: 12.5 }]);
    expect(dialogs.seen).toHaveLength(UNREADABLE.length);
  });
}
