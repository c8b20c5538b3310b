// Two windows over the same local storage (two pages of one browser context): each follows what
// the other stores, and neither undoes the other's change with a stale copy.
import { expect, test, type Page } from '@playwright/test';
import { TOKEN_KEY, openLoginDialog, readStored, seedStorage, setClock, signInThroughDialog } from '../harness';

const WORKDAY_MORNING = '2026-03-09T10:30:00';

interface Stored {
  monthlySalary: number;
  extraIncome: { amount: number; note: string }[];
}

/** Opens window A (seeded) and then window B over the same storage, both on the home screen. */
async function openTwoWindows(page: Page, seed: Record<string, unknown> = {}): Promise<[Page, Page]> {
  const errors: string[] = [];
  const b = await page.context().newPage();
  for (const p of [page, b]) {
    p.on('pageerror', (error) => errors.push(error.message));
    p.on('dialog', (dialog) => void dialog.accept());
    await setClock(p, WORKDAY_MORNING, { paused: true });
  }
  await seedStorage(page, { salary_params: { monthlySalary: 9000 }, theme_mode: 'light', ...seed });
  await page.goto('/');
  await expect(page.locator('.hero-card')).toBeVisible();
  await b.goto('/');
  await expect(b.locator('.hero-card')).toBeVisible();
  pageErrors.set(page, errors);
  return [page, b];
}

const pageErrors = new Map<Page, string[]>();
test.afterEach(async ({ page }) => {
  expect(pageErrors.get(page) ?? []).toEqual([]);
  pageErrors.delete(page);
});

async function tab(p: Page, text: string): Promise<void> {
  await p.locator('.tab-item', { hasText: text }).click();
}

async function setSalary(p: Page, value: string): Promise<void> {
  const input = p.getByLabel('税后月薪（到手工资）', { exact: true });
  await input.fill(value);
  await input.blur();
}

async function addRecord(p: Page, amount: string, note: string): Promise<void> {
  await p.getByRole('button', { name: '＋ 添加额外收入' }).click();
  await p.getByPlaceholder('金额（元）').fill(amount);
  await p.getByPlaceholder('备注（如：本月提成）').fill(note);
  await p.getByRole('button', { name: '添加', exact: true }).click();
}

test('a salary set in one window survives an extra-income record added in the other', async ({ page }) => {
  const [a, b] = await openTwoWindows(page);
  await tab(b, '外快');
  await tab(a, '设置');
  await setSalary(a, '11111');
  await expect.poll(async () => (await readStored<Stored>(a, 'salary_params'))?.monthlySalary).toBe(11111);

  await addRecord(b, '300', '提成');
  await expect(b.locator('.record-note')).toHaveText(['提成']);
  // B's write reaches A's view of the storage a moment later (the pages may run in two processes).
  await expect.poll(async () => (await readStored<Stored>(a, 'salary_params'))?.extraIncome?.length).toBe(1);
  let stored = (await readStored<Stored>(a, 'salary_params'))!;
  expect(stored.monthlySalary).toBe(11111);
  expect(stored.extraIncome.map((r) => r.note)).toEqual(['提成']);

  // And back: A's next change keeps B's record, and A's ledger shows it.
  await setSalary(a, '12000');
  await expect.poll(async () => (await readStored<Stored>(a, 'salary_params'))?.monthlySalary).toBe(12000);
  stored = (await readStored<Stored>(a, 'salary_params'))!;
  expect(stored.extraIncome.map((r) => r.note)).toEqual(['提成']);
  await tab(a, '外快');
  await expect(a.locator('.record-note')).toHaveText(['提成']);
  await tab(b, '设置');
  await expect(b.getByLabel('税后月薪（到手工资）', { exact: true })).toHaveValue('12000');
});

test('the wish list follows the other window, and a tick there keeps the wish added here', async ({ page }) => {
  const [a, b] = await openTwoWindows(page);
  await tab(a, '愿望');
  await tab(b, '愿望');
  await a.getByRole('button', { name: '＋ 添加愿望' }).click();
  await a.getByPlaceholder('愿望名称（如：新手机）').fill('耳机');
  await a.getByPlaceholder('价格（元）').fill('300');
  await a.getByRole('button', { name: '添加', exact: true }).click();
  await expect(b.locator('.wish-name')).toHaveText(['耳机']);

  await b.getByRole('button', { name: '标记耳机为已完成' }).click();
  await expect(a.locator('.wish')).toHaveClass(/done/);
  const stored = (await readStored<{ name: string; done: boolean }[]>(a, 'wishlist'))!;
  expect(stored.map((w) => [w.name, w.done])).toEqual([['耳机', true]]);
});

test('theme, slacking state and typed hours of one window show in the other', async ({ page }) => {
  const [a, b] = await openTwoWindows(page);
  await a.locator('.theme-toggle').click();
  await expect(b.locator('html')).toHaveClass(/(^|\s)dark(\s|$)/);

  await a.locator('.fish-btn').click();
  await expect(a.locator('.status-badge')).toHaveText('摸鱼中');
  await expect(b.locator('.status-badge')).toHaveText('摸鱼中');
  await b.locator('.fish-btn').click();
  await expect(a.locator('.status-badge')).not.toHaveText('摸鱼中');

  await a.locator('.stat-card').nth(1).click();
  const panelA = a.getByRole('dialog', { name: '每日收入' });
  await panelA.getByRole('button', { name: '编辑历史工作数据' }).click();
  await panelA.locator('.income-bar-col').nth(4).click();
  await panelA.locator('.income-edit-input').fill('7.5');
  await panelA.locator('.income-edit-panel').getByRole('button', { name: '保存' }).click();
  await expect(panelA.locator('.income-bar-col').nth(4)).toHaveAttribute('aria-label', '5日工时，450分钟');

  await b.locator('.stat-card').nth(1).click();
  const panelB = b.getByRole('dialog', { name: '每日收入' });
  await expect(panelB.locator('.income-bar-col').nth(4)).toHaveAttribute('aria-label', '5日工时，450分钟');
});

test('signing in and out in one window shows in the other', async ({ page }) => {
  const [a, b] = await openTwoWindows(page);
  await expect(b.locator('.auth-bar').getByRole('button', { name: '手机号登录' })).toBeVisible();
  await openLoginDialog(a);
  await signInThroughDialog(a);
  await expect(a.locator('.auth-bar .auth-signed-in')).toBeVisible();
  await expect(b.locator('.auth-bar .auth-signed-in')).toBeVisible();
  await expect(b.locator('.auth-bar .auth-tip')).toHaveCount(0);

  await a.locator('.auth-bar').getByRole('button', { name: '退出' }).click();
  await expect(a.locator('.auth-bar').getByRole('button', { name: '手机号登录' })).toBeVisible();
  await expect(b.locator('.auth-bar').getByRole('button', { name: '手机号登录' })).toBeVisible();
  expect(await b.evaluate((key) => localStorage.getItem(key), TOKEN_KEY)).toBeNull();
});
