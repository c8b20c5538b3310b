import { expect, test, type Page } from '@playwright/test';
import { readStored, recordDialogs, seedStorage, serviceSignIn, setClock, shootLightAndDark, TOKEN_KEY } from '../harness';
import { serviceCall } from '../service';

interface Wish {
  id: string | number;
  name: string;
  price: number;
  done: boolean;
}

async function openWishlist(page: Page): Promise<void> {
  await page.goto('/');
  await page.locator('.tab-item', { hasText: '愿望' }).click();
  await expect(page.locator('.header-title')).toHaveText('愿望清单');
}

async function addWish(page: Page, name: string, price: string): Promise<void> {
  await page.getByRole('button', { name: '＋ 添加愿望' }).click();
  await page.getByPlaceholder('愿望名称（如：新手机）').fill(name);
  await page.getByPlaceholder('价格（元）').fill(price);
  await page.getByRole('button', { name: '添加', exact: true }).click();
}

test.beforeEach(async ({ page }) => {
  await setClock(page, '2025-03-10T10:00:00');
});

test('without a rate every wish shows "--" hours', async ({ page }) => {
  await seedStorage(page, { wishlist: [{ id: '1', name: '耳机', price: 20, done: false }] });
  await openWishlist(page);
  await expect(page.locator('.header-subtitle')).toHaveText('时薪 ¥0.00，攒够就能买');
  await expect(page.locator('.wish-hours')).toHaveText('还需工作约 -- 小时');
  await expect(page.locator('.wish-price')).toHaveText('¥20');
});

test('hours of work at the hourly rate, one decimal', async ({ page }) => {
  await seedStorage(page, {
    salary_params: { salaryType: 'hourly', hourlySalary: 35 },
    wishlist: [
      { id: '1', name: '新手机', price: 1999, done: false },
      { id: '2', name: '背包', price: 1999.5, done: true },
    ],
  });
  await openWishlist(page);
  await expect(page.locator('.header-subtitle')).toHaveText('时薪 ¥35.00，攒够就能买');
  await expect(page.locator('.wish-hours')).toHaveText(['还需工作约 57.1 小时', '还需工作约 57.1 小时']);
  await expect(page.locator('.wish-price')).toHaveText(['¥1999', '¥1999.5']);
  await expect(page.locator('.wish').nth(1)).toHaveClass(/done/);
  await shootLightAndDark(page, 'wishlist');
});

test('name and price checks, name first; the name is trimmed of every kind of space', async ({ page }) => {
  const dialogs = recordDialogs(page);
  await openWishlist(page);
  await page.getByRole('button', { name: '＋ 添加愿望' }).click();
  const name = page.getByPlaceholder('愿望名称（如：新手机）');
  const price = page.getByPlaceholder('价格（元）');
  const add = page.getByRole('button', { name: '添加', exact: true });
  const attempts: [string, string][] = [
    ['  \u3000 ', '0'],
    ['手机', '0'],
    ['手机', '-1'],
    ['手机', ''],
  ];
  for (const [n, p] of attempts) {
    await name.fill(n);
    await price.fill(p);
    await add.click();
  }
  expect(dialogs.seen).toEqual(['alert: 请输入愿望名称', 'alert: 请输入有效价格', 'alert: 请输入有效价格', 'alert: 请输入有效价格']);
  await expect(page.locator('.add-form')).toBeVisible();
  expect(await readStored(page, 'wishlist')).toBeNull();

  await name.fill(' \u3000手机\u3000\t');
  await price.fill('2000');
  await add.click();
  await expect(page.locator('.wish-name')).toHaveText('手机');
  const stored = await readStored<Wish[]>(page, 'wishlist');
  expect(stored).toHaveLength(1);
  expect(stored![0]).toMatchObject({ name: '手机', price: 2000, done: false });
  expect(String(stored![0].id)).toMatch(/^\d{13}$/);
});

test('names framed by Unicode spaces and line breaks are stored without them; one of nothing else is refused', async ({ page }) => {
  const dialogs = recordDialogs(page);
  await openWishlist(page);
  // The name typed, and the name stored (null: refused).
  const names: [string, string | null][] = [
    ['\u0085耳机\u0085', '耳机'],
    ['\u00a0\u3000背包\u2029', '背包'],
    ['\u2028\t新\u3000手机\t\u2028', '新\u3000手机'],
    ['\ufeff\u202f台灯\u205f\u1680', '台灯'],
    ['\u0085\u00a0\u3000\u2029\u2028\t', null],
  ];
  for (const [typed] of names) await addWish(page, typed, '20');
  expect(dialogs.seen).toEqual(['alert: 请输入愿望名称']);
  // The refused name keeps the form open with its fields.
  await expect(page.getByPlaceholder('愿望名称（如：新手机）')).toHaveValue(names[4][0]);
  const stored = names.filter(([, kept]) => kept !== null).map(([, kept]) => kept);
  await expect(page.locator('.wish-name')).toHaveText(stored as string[]);
  expect((await readStored<Wish[]>(page, 'wishlist'))!.map((w) => w.name)).toEqual(stored);
});

test('marking done and back, deleting after Cancel and OK', async ({ page }) => {
  await seedStorage(page, { wishlist: [{ id: '5', name: '手机', price: 2000, done: false }] });
  const dialogs = recordDialogs(page, false);
  await openWishlist(page);
  await page.getByRole('button', { name: '标记手机为已完成' }).click();
  const check = page.getByRole('button', { name: '标记手机为未完成' });
  await expect(check).toHaveAttribute('aria-pressed', 'true');
  await expect(page.locator('.done-icon')).toHaveText('✓');
  await expect(page.locator('.wish-name')).toHaveCSS('text-decoration-line', 'line-through');
  expect((await readStored<Wish[]>(page, 'wishlist'))![0].done).toBe(true);
  await check.click();
  await expect(page.getByRole('button', { name: '标记手机为已完成' })).toHaveAttribute('aria-pressed', 'false');
  expect((await readStored<Wish[]>(page, 'wishlist'))![0].done).toBe(false);

  await page.getByRole('button', { name: '删除' }).click();
  await expect(page.locator('.wish')).toHaveCount(1);
  dialogs.confirmAnswer = true;
  await page.getByRole('button', { name: '删除' }).click();
  await expect(page.locator('.empty-text')).toHaveText('还没有愿望');
  expect(await readStored(page, 'wishlist')).toEqual([]);
  expect(dialogs.seen).toEqual(['confirm: 确定删除这个愿望吗？', 'confirm: 确定删除这个愿望吗？']);
});

test('signed out, a new wish keeps its local id and nothing is queued', async ({ page }) => {
  await openWishlist(page);
  await addWish(page, '键盘', '399');
  await expect(page.locator('.wish-name')).toHaveText('键盘');
  await page.waitForTimeout(300);
  const stored = await readStored<Wish[]>(page, 'wishlist');
  expect(String(stored![0].id)).toMatch(/^\d{13}$/);
  const keys = await page.evaluate(() => Object.keys(localStorage));
  expect(keys.filter((k) => k.startsWith('sync_outbox:'))).toEqual([]);
});

test.describe('signed in against the local service', () => {
  test('a new wish is stored with its local id, then with the service id', async ({ page }) => {
    const { token } = await serviceSignIn();
    await seedStorage(page, {}, { [TOKEN_KEY]: token });
    await openWishlist(page);
    // Wait until the session check has made the account the owner of the device's data.
    await expect.poll(() => page.evaluate(() => localStorage.getItem('data_owner_uid'))).not.toBeNull();

    const ids: string[] = [];
    await page.exposeFunction('__recordWishIds', (text: string) => ids.push(text));
    await page.evaluate(() => {
      const original = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key: string, value: string) {
        if (key === 'wishlist') (window as unknown as { __recordWishIds: (t: string) => void }).__recordWishIds(value);
        return original.call(this, key, value);
      };
    });
    await addWish(page, '相机', '4999');
    await expect.poll(async () => typeof (await readStored<Wish[]>(page, 'wishlist'))?.[0]?.id).toBe('number');
    const first = JSON.parse(ids[0]) as Wish[];
    expect(String(first[0].id)).toMatch(/^\d{13}$/);

    const onService = await serviceCall<Wish[]>('GET', '/api/wishes', token);
    const stored = (await readStored<Wish[]>(page, 'wishlist'))!;
    expect(onService.data).toEqual([expect.objectContaining({ id: stored[0].id, name: '相机', price: 4999, done: false })]);

    // Marking it done reaches the service under its service id.
    await page.getByRole('button', { name: '标记相机为已完成' }).click();
    await expect
      .poll(async () => (await serviceCall<Wish[]>('GET', '/api/wishes', token)).data?.[0]?.done)
      .toBe(true);
  });

  test('a pull replaces the list while the screen is shown', async ({ page }) => {
    const { token } = await serviceSignIn();
    await serviceCall('POST', '/api/wishes', token, { name: '云端愿望', price: 88, clientId: 'c1' });
    await seedStorage(page, { wishlist: [{ id: '1', name: '本机愿望', price: 10, done: false }] }, { [TOKEN_KEY]: token });
    // Holding the session check's first answer keeps the pull in flight until the wish screen is shown.
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route('**/api/me', async (route) => {
      await held;
      await route.continue();
    });
    await openWishlist(page);
    await expect(page.locator('.wish-name')).toHaveText(['本机愿望']);
    release();
    await expect(page.locator('.wish-name')).toHaveText(['云端愿望']);
  });
});

test('a long list draws a screenful of wishes, and an add reads and writes the stored list once', async ({ page }) => {
  const seeded = Array.from({ length: 1_000 }, (_, i) => ({ id: String(1_500_000_000_000 + i), name: `愿望${i}`, price: 10 + i, done: false }));
  await seedStorage(page, { wishlist: seeded });
  await openWishlist(page);
  await expect(page.locator('.wish-name').first()).toHaveText('愿望0');
  expect(await page.locator('.wish').count()).toBeLessThanOrEqual(100);

  await page.getByRole('button', { name: '＋ 添加愿望' }).click();
  await page.getByPlaceholder('愿望名称（如：新手机）').fill('新手机');
  await page.getByPlaceholder('价格（元）').fill('1999');
  await page.evaluate(() => {
    const io = { reads: 0, writes: 0 };
    (window as unknown as { __wishIo: typeof io }).__wishIo = io;
    const { getItem, setItem } = Storage.prototype;
    Storage.prototype.getItem = function (key: string) {
      if (key === 'wishlist') io.reads++;
      return getItem.call(this, key);
    };
    Storage.prototype.setItem = function (key: string, value: string) {
      if (key === 'wishlist') io.writes++;
      return setItem.call(this, key, value);
    };
  });
  await page.getByRole('button', { name: '添加', exact: true }).click();
  await expect(page.locator('.wish-name').last()).toHaveText('新手机');
  expect(await page.evaluate(() => (window as unknown as { __wishIo: unknown }).__wishIo)).toEqual({ reads: 1, writes: 1 });
  expect(await readStored<Wish[]>(page, 'wishlist')).toHaveLength(1_001);
  expect(await page.locator('.wish').count()).toBeLessThanOrEqual(100);
});
