// Values the screens accept are values the service accepts: a day holds at most 24 hours, and a
// wish name at most 200 characters. Each limit is tried on both sides of its edge, signed in, so
// that what is accepted is seen to reach the service and what is refused never gets queued.
import { expect, test, type Page } from '@playwright/test';
import { WORKDAY, settings } from '../clock/fixture';
import { readStored, seedStorage, serviceSignIn, setClock, TOKEN_KEY } from '../harness';
import { serviceCall } from '../service';

test.describe.configure({ timeout: 120_000 });

async function startSignedIn(page: Page): Promise<{ id: string; token: string }> {
  const session = await serviceSignIn();
  await seedStorage(
    page,
    { theme_mode: 'light', salary_params: settings(), data_owner_uid: session.id },
    { [TOKEN_KEY]: session.token },
  );
  await setClock(page, `${WORKDAY}T10:00:00`, { paused: true });
  await page.goto('/');
  await expect(page.locator('.hero-card')).toBeVisible();
  return session;
}

test('typed hours above 24 are refused like other invalid hours; 24 reaches the service', async ({ page }) => {
  const session = await startSignedIn(page);
  await page.locator('.stat-card').nth(1).click();
  const panel = page.getByRole('dialog', { name: '每日收入' });
  await panel.getByRole('button', { name: '编辑历史工作数据' }).click();
  await panel.locator('.income-bar-col').nth(4).click();
  const input = panel.locator('.income-edit-input');
  for (const tooMany of ['24.1', '25', '100', '100小时']) {
    await input.fill(tooMany);
    await panel.getByRole('button', { name: '保存' }).click();
    await expect(input).toHaveValue('');
  }
  expect(((await readStored<Record<string, unknown>>(page, 'work_log')) ?? {})['2026-03-05']).toBeUndefined();

  await input.fill('24');
  await panel.getByRole('button', { name: '保存' }).click();
  await expect(panel.locator('.income-edit-panel')).toHaveCount(0);
  const log = (await readStored<Record<string, { minutes: number }>>(page, 'work_log'))!;
  expect(log['2026-03-05'].minutes).toBe(1440);
  await expect
    .poll(async () => {
      const days = (await serviceCall<Record<string, { minutes: number }>>('GET', '/api/work-log?year=2026&month=3', session.token)).data;
      return days?.['2026-03-05']?.minutes;
    })
    .toBe(1440);
  await expect.poll(async () => readStored(page, `sync_outbox:${session.id}`)).toEqual([]);
});

test('a wish name cannot be typed past 200 characters; a name of 200 reaches the service', async ({ page }) => {
  const session = await startSignedIn(page);
  await page.locator('.tab-item', { hasText: '愿望' }).click();
  await page.getByRole('button', { name: '＋ 添加愿望' }).click();
  const name = page.getByPlaceholder('愿望名称（如：新手机）');
  const full = '愿'.repeat(199) + 'A';
  await name.fill(full);
  await name.press('End');
  await page.keyboard.type('BC');
  await expect(name).toHaveValue(full);
  // Pasted text is cut at the same length.
  await name.fill('');
  await page.keyboard.insertText('望'.repeat(300));
  await expect(name).toHaveValue('望'.repeat(200));
  await name.fill(full);
  await page.getByPlaceholder('价格（元）').fill('20');
  await page.getByRole('button', { name: '添加', exact: true }).click();
  await expect(page.locator('.wish-name')).toHaveText([full]);

  await expect
    .poll(async () => (await serviceCall<{ name: string }[]>('GET', '/api/wishes', session.token)).data?.map((w) => w.name))
    .toEqual([full]);
  await expect.poll(async () => readStored(page, `sync_outbox:${session.id}`)).toEqual([]);
});
