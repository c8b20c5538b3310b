import { expect, test, type Page } from '@playwright/test';
import { readStored, recordDialogs, seedStorage, setClock, shootLightAndDark } from '../harness';

interface Stored {
  extraIncome: { id: string; amount: number; note: string; date: string }[];
}

async function openLedger(page: Page): Promise<void> {
  await page.goto('/');
  await page.locator('.tab-item', { hasText: '外快' }).click();
  await expect(page.locator('.header-title')).toHaveText('工钱账本');
}

async function addRecord(page: Page, amount: string, note = ''): Promise<void> {
  await page.getByRole('button', { name: '＋ 添加额外收入' }).click();
  await page.getByPlaceholder('金额（元）').fill(amount);
  if (note) await page.getByPlaceholder('备注（如：本月提成）').fill(note);
  await page.getByRole('button', { name: '添加', exact: true }).click();
}

test.beforeEach(async ({ page }) => {
  await setClock(page, '2025-03-20T10:00:00');
});

test('empty ledger shows the empty block and ¥0.00', async ({ page }) => {
  await openLedger(page);
  await expect(page.locator('.empty-text')).toHaveText('还没有额外收入记录');
  await expect(page.locator('.total-amount')).toHaveText('¥0.00');
  await shootLightAndDark(page, 'ledger-empty');
});

test('lists latest date first, equal dates in the order they were added, and totals every month', async ({ page }) => {
  await seedStorage(page, {
    salary_params: {
      extraIncome: [
        { id: '1', amount: 100, note: '第一笔', date: '2025-03-08' },
        { id: '2', amount: 1100, note: '第二笔', date: '2025-03-08' },
        { id: '3', amount: 300.5, note: '四月', date: '2025-04-01' },
      ],
    },
  });
  await openLedger(page);
  await expect(page.locator('.record-note')).toHaveText(['四月', '第一笔', '第二笔']);
  await expect(page.locator('.record-date')).toHaveText(['2025-04-01', '2025-03-08', '2025-03-08']);
  await expect(page.locator('.record-amount')).toHaveText(['+¥300.50', '+¥100.00', '+¥1,100.00']);
  await expect(page.locator('.total-amount')).toHaveText('¥1,500.50');
  await shootLightAndDark(page, 'ledger-list');
});

test('refuses amounts that are not positive numbers and keeps the form', async ({ page }) => {
  const dialogs = recordDialogs(page);
  await openLedger(page);
  await page.getByRole('button', { name: '＋ 添加额外收入' }).click();
  const amount = page.getByPlaceholder('金额（元）');
  for (const typed of ['0', '-5', '']) {
    await amount.fill(typed);
    await page.getByRole('button', { name: '添加', exact: true }).click();
  }
  // A number input holding text that is no number reads as empty.
  await amount.fill('');
  await amount.pressSequentially('e');
  await page.getByRole('button', { name: '添加', exact: true }).click();
  expect(dialogs.seen).toEqual(['alert: 请输入有效金额', 'alert: 请输入有效金额', 'alert: 请输入有效金额', 'alert: 请输入有效金额']);
  await expect(page.locator('.add-form')).toBeVisible();
  expect((await readStored<Stored>(page, 'salary_params'))?.extraIncome ?? []).toEqual([]);
});

test('stores a valid record with today and the default note, and closes the form', async ({ page }) => {
  await openLedger(page);
  await addRecord(page, '0.01');
  await expect(page.locator('.add-form')).toHaveCount(0);
  await expect(page.locator('.record-note')).toHaveText(['提成/绩效']);
  await expect(page.locator('.total-amount')).toHaveText('¥0.01');
  const stored = await readStored<Stored>(page, 'salary_params');
  expect(stored?.extraIncome).toHaveLength(1);
  const [item] = stored!.extraIncome;
  expect(Object.keys(item)).toEqual(['id', 'amount', 'note', 'date']);
  expect(item).toMatchObject({ amount: 0.01, note: '提成/绩效', date: '2025-03-20' });
  expect(item.id).toMatch(/^\d{13}$/);

  await addRecord(page, '50', '   ');
  await expect(page.locator('.record')).toHaveCount(2);
  expect((await readStored<Stored>(page, 'salary_params'))!.extraIncome[1].note).toBe('   ');
});

test('an amount over the limit is refused with the record message and the form stays filled', async ({ page }) => {
  const dialogs = recordDialogs(page);
  await openLedger(page);
  await addRecord(page, '1000000001', '大单');
  await expect.poll(() => dialogs.seen).toEqual(['alert: 外快记录格式无效']);
  await expect(page.getByPlaceholder('金额（元）')).toHaveValue('1000000001');
  await expect(page.getByPlaceholder('备注（如：本月提成）')).toHaveValue('大单');
  expect((await readStored<Stored>(page, 'salary_params'))?.extraIncome ?? []).toEqual([]);
});

test('deletes a record only after OK', async ({ page }) => {
  await seedStorage(page, { salary_params: { extraIncome: [{ id: '7', amount: 20, note: '奖金', date: '2025-03-01' }] } });
  const dialogs = recordDialogs(page, false);
  await openLedger(page);
  await page.getByRole('button', { name: '删除' }).click();
  await expect(page.locator('.record')).toHaveCount(1);
  dialogs.confirmAnswer = true;
  await page.getByRole('button', { name: '删除' }).click();
  await expect(page.locator('.empty')).toBeVisible();
  expect(dialogs.seen).toEqual(['confirm: 确定删除这条记录吗？', 'confirm: 确定删除这条记录吗？']);
  expect((await readStored<Stored>(page, 'salary_params'))!.extraIncome).toEqual([]);
});

test('cancelling and opening again shows empty fields and today', async ({ page }) => {
  await openLedger(page);
  await page.getByRole('button', { name: '＋ 添加额外收入' }).click();
  await page.getByPlaceholder('金额（元）').fill('12');
  await page.getByPlaceholder('备注（如：本月提成）').fill('x');
  await page.getByRole('button', { name: '取消' }).click();
  await page.getByRole('button', { name: '＋ 添加额外收入' }).click();
  await expect(page.getByPlaceholder('金额（元）')).toHaveValue('');
  await expect(page.getByPlaceholder('备注（如：本月提成）')).toHaveValue('');
  await expect(page.locator('.date-value')).toHaveAttribute('aria-label', '外快日期：2025年03月20日');
});

test.describe('date picker', () => {
  async function openPicker(page: Page) {
    await openLedger(page);
    await page.getByRole('button', { name: '＋ 添加额外收入' }).click();
    await page.locator('.date-value').click();
    const calendar = page.getByRole('region', { name: '选择外快日期' });
    await expect(calendar).toBeVisible();
    return calendar;
  }

  test('month grid leading cells, year roll-over and picking a day', async ({ page }) => {
    const calendar = await openPicker(page);
    const title = calendar.locator('strong');
    const leadingCells = calendar.locator('.days > span:not(.weekday)');
    await expect(title).toHaveText('2025年3月');
    await expect(calendar.locator('.weekday')).toHaveText(['日', '一', '二', '三', '四', '五', '六']);
    await expect(leadingCells).toHaveCount(6); // 1 March 2025 is a Saturday
    await expect(calendar.locator('.days button')).toHaveCount(31);
    await expect(calendar.getByRole('button', { name: '2025年3月20日' })).toHaveAttribute('aria-pressed', 'true');

    for (let i = 0; i < 3; i++) await calendar.getByRole('button', { name: '下个月' }).click();
    await expect(title).toHaveText('2025年6月');
    await expect(leadingCells).toHaveCount(0); // 1 June 2025 is a Sunday
    await expect(calendar.locator('.days button')).toHaveCount(30);

    for (let i = 0; i < 7; i++) await calendar.getByRole('button', { name: '下个月' }).click();
    await expect(title).toHaveText('2026年1月');
    await calendar.getByRole('button', { name: '上个月' }).click();
    await expect(title).toHaveText('2025年12月');

    await calendar.getByRole('button', { name: '2025年12月8日' }).click();
    await expect(calendar).toHaveCount(0);
    await expect(page.locator('.date-value')).toHaveAttribute('aria-label', '外快日期：2025年12月08日');
    await expect(page.locator('.date-value')).toHaveAttribute('aria-expanded', 'false');

    // Opening again moves the view to the chosen month.
    await page.locator('.date-value').click();
    await expect(page.locator('.calendar strong')).toHaveText('2025年12月');
    await page.getByRole('button', { name: '收起日历' }).click();
    await expect(page.locator('.calendar')).toHaveCount(0);

    await page.getByPlaceholder('金额（元）').fill('88');
    await page.getByRole('button', { name: '添加', exact: true }).click();
    await expect(page.locator('.record-date')).toHaveText(['2025-12-08']);
  });
});

test('a long note wraps beside the amount, which stays on one line', async ({ page }) => {
  const note = '季度提成'.repeat(60);
  await seedStorage(page, {
    salary_params: { extraIncome: [{ id: '1', amount: 88888.88, note, date: '2025-03-08' }] },
  });
  await openLedger(page);
  const amount = page.locator('.record-amount');
  await expect(amount).toHaveText('+¥88,888.88');
  // One line: every fragment of the amount's text starts at the same height.
  const lineTops = await amount.evaluate((el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    return [...new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)))];
  });
  expect(lineTops).toHaveLength(1);
  const box = (await amount.boundingBox())!;
  // The card stays within the screen and the amount beside the note, not below it.
  const card = (await page.locator('.record').boundingBox())!;
  const noteBox = (await page.locator('.record-note').boundingBox())!;
  expect(box.x + box.width).toBeLessThanOrEqual(card.x + card.width);
  expect(box.x).toBeGreaterThanOrEqual(noteBox.x + noteBox.width);
});

test.describe('at the limit of 10,000 records', () => {
  // 9,999 records over the ten years before the test's day, three or so on each date.
  const seeded = Array.from({ length: 9_999 }, (_, i) => ({
    id: String(1_500_000_000_000 + i),
    amount: 1 + (i % 100),
    note: `第${i}笔`,
    date: new Date(Date.UTC(2015, 2, 1) + Math.floor(i / 3) * 86_400_000).toISOString().slice(0, 10),
  }));
  const total = seeded.reduce((sum, item) => sum + item.amount, 0);

  test('draws a screenful of rows, scrolls to the oldest, adds the 10,000th and refuses one more', async ({ page }) => {
    const dialogs = recordDialogs(page);
    await seedStorage(page, { salary_params: { extraIncome: seeded } });
    await openLedger(page);
    // Latest date first; the three records of a date in the order they were stored.
    await expect(page.locator('.record-note').first()).toHaveText('第9996笔');
    await expect(page.locator('.total-amount')).toHaveText(`¥${total.toLocaleString('en-US')}.00`);
    expect(await page.locator('.record').count()).toBeLessThanOrEqual(100);

    // The list keeps the height of every record, so the end of the content is the oldest one.
    await page.locator('main.content').evaluate((el) => el.scrollTo({ top: el.scrollHeight, behavior: 'instant' }));
    await expect(page.locator('.record-note').last()).toHaveText('第2笔');
    await expect(page.locator('.record-date').last()).toHaveText('2015-03-01');
    expect(await page.locator('.record').count()).toBeLessThanOrEqual(100);

    await addRecord(page, '12.5');
    await expect(page.locator('.add-button')).toBeVisible();
    const stored = (await readStored(page, 'salary_params')) as Stored;
    expect(stored.extraIncome).toHaveLength(10_000);
    expect(stored.extraIncome[9_999]).toMatchObject({ amount: 12.5, note: '提成/绩效', date: '2025-03-20' });
    await expect(page.locator('.total-amount')).toHaveText(`¥${(total + 12.5).toLocaleString('en-US', { minimumFractionDigits: 2 })}`);
    await page.locator('main.content').evaluate((el) => el.scrollTo({ top: 0, behavior: 'instant' }));
    await expect(page.locator('.record-note').first()).toHaveText('提成/绩效');
    await expect(page.locator('.record-date').first()).toHaveText('2025-03-20');

    await addRecord(page, '5', '一笔太多');
    await expect.poll(() => dialogs.seen).toEqual(['alert: 外快记录格式无效']);
    await expect(page.getByPlaceholder('金额（元）')).toHaveValue('5');
    expect(((await readStored(page, 'salary_params')) as Stored).extraIncome).toHaveLength(10_000);
  });

  test('a jump to the end made before the rows were ever measured still lands on the oldest record', async ({ page }) => {
    await seedStorage(page, { salary_params: { extraIncome: seeded } });
    // Jumps as soon as the first rows are in the page, before the list has had a frame to measure them.
    await page.addInitScript(() => {
      new MutationObserver((_, observer) => {
        const content = document.querySelector('main.content');
        if (!content?.querySelector('.record')) return;
        observer.disconnect();
        content.scrollTop = content.scrollHeight;
      }).observe(document, { childList: true, subtree: true });
    });
    await openLedger(page);
    await expect(page.locator('.record-note').last()).toHaveText('第2笔');
    await expect(page.locator('.record-note').last()).toBeInViewport();
    const content = page.locator('main.content');
    expect(await content.evaluate((el) => el.scrollHeight - el.clientHeight - el.scrollTop)).toBeLessThanOrEqual(1);
  });
});
