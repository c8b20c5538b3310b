// The settings screen's actions: the legal cards, account deletion, sign-out of all devices,
// the export in a browser and the reset to the defaults, against the development service.
import { readFile } from 'node:fs/promises';
import { expect, test, type Page, type Route } from '@playwright/test';
import { defaultSettings, lastSmsCode, readStorage, readStored, recordDialogs, seedStorage, setClock } from '../harness';
import { gotoSettings, meStatus, openSettings, signInAccount, storageKeys, waitForOwner } from './helpers';

const CONFIRM_DELETE = 'confirm: 注销会删除云端账号、工资记录及本机账号副本，无法撤销。请先导出需要的数据。确认注销？';
const CONFIRM_REVOKE = 'confirm: 退出当前账号所有设备？之后需要重新登录。';
const CONFIRM_RESET = 'confirm: 确定要恢复默认参数吗？';

const button = (page: Page, name: string) => page.locator('.page').getByRole('button', { name, exact: true });
const deletionCard = (page: Page) => page.locator('.card', { hasText: '注销前请先导出数据' });
const deletionStatus = (page: Page) => deletionCard(page).getByRole('status');
const codeField = (page: Page) => page.locator('#delete-code');

/** Holds the requests to a path until `release` is called. */
async function holdRequests(page: Page, pattern: string): Promise<() => void> {
  let release!: () => void;
  const gate = new Promise<void>((resolve) => (release = resolve));
  await page.route(pattern, async (route: Route) => {
    await gate;
    await route.continue();
  });
  return release;
}

test.beforeEach(async ({ page }) => {
  await setClock(page, '2025-03-12T10:00:00');
});

test.describe('legal cards', () => {
  test('open, switch and close', async ({ page }) => {
    const screen = await gotoSettings(page);
    const card = screen.locator('.card', { has: page.getByRole('button', { name: '关闭说明' }) });
    await expect(card).toHaveCount(0);

    await button(page, '隐私说明').click();
    await expect(card.getByRole('heading')).toHaveText('隐私说明');
    await expect(card.locator('p')).toHaveCount(8);
    await expect(card.locator('p').first()).toContainText('运营主体：青岩软件开发工作室。隐私与用户支持邮箱：');

    await button(page, '用户协议').click();
    await expect(card.getByRole('heading')).toHaveText('用户协议');
    await expect(card.locator('p')).toHaveCount(5);
    await expect(card.locator('p').nth(1)).toHaveText('岚栖时钟根据你填写的工资、作息与工时估算收入，结果可能包含按排班推算的记录，不是雇主工资单或实际到账凭证。');

    await button(page, '用户协议').click();
    await expect(card).toHaveCount(0);

    await button(page, '隐私说明').click();
    await expect(card).toHaveCount(1);
    await button(page, '隐私说明').click();
    await expect(card).toHaveCount(0);

    await button(page, '隐私说明').click();
    await card.getByRole('button', { name: '关闭说明' }).click();
    await expect(card).toHaveCount(0);
  });

  test('the card lies between its buttons and the deletion button', async ({ page }) => {
    await gotoSettings(page);
    await button(page, '用户协议').click();
    const order = await page.locator('.page > *').evaluateAll((els) =>
      els.slice(-7).map((e) => (e.classList.contains('card') ? 'card' : (e.textContent ?? '').trim())),
    );
    expect(order).toEqual(['隐私说明', '用户协议', 'card', '注销账号', '退出所有设备', '导出账号与本机数据', '恢复默认参数']);
  });

  test('leaving the tab closes the cards and forgets the code', async ({ page }) => {
    await gotoSettings(page);
    await button(page, '隐私说明').click();
    await button(page, '注销账号').click();
    await codeField(page).fill('123');
    await page.locator('.tab-item', { hasText: '首页' }).click();
    await openSettings(page);
    await expect(page.getByRole('button', { name: '关闭说明' })).toHaveCount(0);
    await expect(deletionCard(page)).toHaveCount(0);
    await button(page, '注销账号').click();
    await expect(codeField(page)).toHaveValue('');
  });
});

test.describe('account deletion', () => {
  test('the card toggles and its code field takes at most six characters', async ({ page }) => {
    await gotoSettings(page);
    await button(page, '注销账号').click();
    await expect(deletionCard(page).locator('p').first()).toHaveText('注销前请先导出数据。云端账号及本机副本将删除，隔离备份按保留周期到期清理。');
    await expect(page.getByLabel('本人手机验证码')).toHaveAttribute('type', 'tel');
    await codeField(page).pressSequentially('12345678');
    await expect(codeField(page)).toHaveValue('123456');
    await button(page, '注销账号').click();
    await expect(deletionCard(page)).toHaveCount(0);
  });

  for (const code of ['12345', '12a456', ' 12345', '']) {
    test(`code "${code}" is refused without asking anything`, async ({ page }) => {
      const dialogs = recordDialogs(page);
      const requests: string[] = [];
      page.on('request', (r) => requests.push(r.url()));
      await gotoSettings(page);
      await button(page, '注销账号').click();
      await codeField(page).fill(code);
      await button(page, '确认注销账号').click();
      await expect(deletionStatus(page)).toHaveText('请输入6位验证码');
      expect(dialogs.seen).toEqual([]);
      expect(requests.filter((u) => u.includes('/api/account/delete'))).toEqual([]);
    });
  }

  test('cancelling the confirmation changes nothing', async ({ page }) => {
    const dialogs = recordDialogs(page, false);
    const requests: string[] = [];
    page.on('request', (r) => requests.push(r.url()));
    await gotoSettings(page);
    await button(page, '注销账号').click();
    await codeField(page).fill('123456');
    await button(page, '确认注销账号').click();
    await expect.poll(() => dialogs.seen).toEqual([CONFIRM_DELETE]);
    await expect(deletionStatus(page)).toHaveText('');
    await expect(codeField(page)).toHaveValue('123456');
    expect(requests.filter((u) => u.includes('/api/account/delete'))).toEqual([]);
  });

  test('without an account the code request shows the refusal', async ({ page }) => {
    await gotoSettings(page);
    await button(page, '注销账号').click();
    const release = await holdRequests(page, '**/api/me');
    await button(page, '获取注销验证码').click();
    await expect(button(page, '获取注销验证码')).toBeDisabled();
    await expect(button(page, '确认注销账号')).toBeDisabled();
    release();
    await expect(deletionStatus(page)).not.toHaveText('');
    await expect(button(page, '获取注销验证码')).toBeEnabled();
    await expect(button(page, '确认注销账号')).toBeEnabled();
  });

  test('a confirmed deletion removes the account and signs out', async ({ page }) => {
    const account = await signInAccount();
    const dialogs = recordDialogs(page);
    await seedStorage(page, { salary_params: { monthlySalary: 1234 } }, { veltrim_token: account.token });
    await page.goto('/');
    await waitForOwner(page, account.id);
    await openSettings(page);
    await expect(page.getByLabel('税后月薪（到手工资）', { exact: true })).toHaveValue('0');

    await button(page, '注销账号').click();
    await button(page, '获取注销验证码').click();
    await expect(deletionStatus(page)).toHaveText('验证码已发送至账号绑定手机');

    // A wrong code is refused by the service and leaves everything as it was.
    await codeField(page).fill('000000');
    await button(page, '确认注销账号').click();
    await expect(deletionStatus(page)).not.toHaveText('验证码已发送至账号绑定手机');
    await expect(deletionStatus(page)).not.toHaveText('');
    await expect(deletionCard(page)).toBeVisible();
    expect(await readStored(page, 'data_owner_uid')).toBe(account.id);
    expect(await meStatus(account.token)).toBe(200);

    // So does a connection failure.
    await page.route('**/api/account/delete', (route) => route.abort());
    await button(page, '确认注销账号').click();
    await expect(deletionStatus(page)).toHaveText('网络异常，请检查网络后重试');
    await page.unroute('**/api/account/delete');

    // A fresh code, since the service may spend a code on a failed attempt.
    await button(page, '获取注销验证码').click();
    await expect(deletionStatus(page)).toHaveText('验证码已发送至账号绑定手机');
    await codeField(page).fill(await lastSmsCode(account.phone, 'delete'));
    await button(page, '确认注销账号').click();
    await expect(deletionCard(page)).toHaveCount(0);
    expect(dialogs.seen).toEqual([CONFIRM_DELETE, CONFIRM_DELETE, CONFIRM_DELETE]);

    const stored = await readStorage(page);
    expect(stored.veltrim_token).toBeUndefined();
    expect(JSON.parse(stored.data_owner_uid)).toBe('');
    expect((await storageKeys(page)).filter((k) => k.endsWith(`:${account.id}`))).toEqual([]);
    // The signed-out user's records are back.
    expect(JSON.parse(stored.salary_params)).toMatchObject({ monthlySalary: 1234 });
    await expect(page.getByLabel('税后月薪（到手工资）', { exact: true })).toHaveValue('1234');
    expect(await meStatus(account.token)).toBe(401);

    // Reopened, the card has an empty code under the last status text.
    await button(page, '注销账号').click();
    await expect(codeField(page)).toHaveValue('');
    await expect(deletionStatus(page)).toHaveText('验证码已发送至账号绑定手机');
  });
});

test.describe('sign-out of all devices', () => {
  test('after its confirmation ends every session and signs out', async ({ page }) => {
    const account = await signInAccount();
    const dialogs = recordDialogs(page, false);
    await seedStorage(page, {}, { veltrim_token: account.token });
    await page.goto('/');
    await waitForOwner(page, account.id);
    await openSettings(page);

    await button(page, '退出所有设备').click();
    await expect.poll(() => dialogs.seen).toEqual([CONFIRM_REVOKE]);
    expect((await readStorage(page)).veltrim_token).toBe(account.token);

    dialogs.confirmAnswer = true;
    await page.route('**/api/sessions/revoke', (route) => route.abort());
    await button(page, '退出所有设备').click();
    await expect.poll(() => dialogs.seen).toEqual([CONFIRM_REVOKE, CONFIRM_REVOKE, 'alert: 网络异常，请检查网络后重试']);
    expect((await readStorage(page)).veltrim_token).toBe(account.token);
    expect(await meStatus(account.token)).toBe(200);
    await page.unroute('**/api/sessions/revoke');

    await button(page, '退出所有设备').click();
    await expect.poll(async () => (await readStorage(page)).veltrim_token).toBeUndefined();
    expect(await readStored(page, 'data_owner_uid')).toBe('');
    expect(await meStatus(account.token)).toBe(401);
    expect(dialogs.seen).toHaveLength(4);
  });
});

test.describe('reset to the defaults', () => {
  const custom = defaultSettings({
    monthlySalary: 8000,
    hasLunch: false,
    workStart: '08:00',
    workEnd: '17:00',
    scheduleType: 'single',
    payDay: 10,
    joinDate: '2024-01-02',
    extraIncome: [{ id: '1741680000000', amount: 300, note: '奖金', date: '2025-03-02' }],
    jobType: 'sales',
    gender: '女',
    restDates: ['2025-03-05'],
  });

  test('cancelled changes nothing; confirmed removes the stored settings', async ({ page }) => {
    const dialogs = recordDialogs(page, false);
    await seedStorage(page, { salary_params: custom });
    await gotoSettings(page);
    const before = (await readStorage(page)).salary_params;

    await button(page, '恢复默认参数').click();
    await expect.poll(() => dialogs.seen).toEqual([CONFIRM_RESET]);
    expect((await readStorage(page)).salary_params).toBe(before);
    await expect(page.getByLabel('税后月薪（到手工资）', { exact: true })).toHaveValue('8000');

    dialogs.confirmAnswer = true;
    await button(page, '恢复默认参数').click();
    await expect.poll(async () => (await readStorage(page)).salary_params).toBeUndefined();
    await expect(page.getByLabel('税后月薪（到手工资）', { exact: true })).toHaveValue('0');
    await expect(page.getByLabel('每月发薪日', { exact: true })).toHaveValue('15');
    await expect(page.getByLabel('上班时间', { exact: true })).toHaveValue('09:00');
    await expect(page.getByLabel('午休开始', { exact: true })).toHaveValue('12:00');
    await expect(page.locator('#join-date')).toHaveValue('');
    await expect(page.locator('.seg-item.active')).toHaveText(['月薪制', '办公室', '男', '按倍率', '双休']);
    await expect(page.locator('.formula-box', { hasText: 'FORMULA / HOURS' }).locator('.formula-text').first()).toHaveText(
      '有效工作时长=下班时间-上班时间-午休(60分钟)',
    );
    expect(dialogs.seen).toEqual([CONFIRM_RESET, CONFIRM_RESET]);
  });
});

test.describe('export in a browser', () => {
  test('downloads the device\'s records as stored, with the busy state meanwhile', async ({ page }) => {
    const dialogs = recordDialogs(page);
    const workLog = { '2025-03-10': { minutes: 480, updatedAt: 1741600000000, billing: { regularHourly: 40, overtimeHourly: 60, rest: false, dailyMinutes: 480, manual: true } } };
    const wishlist = [{ id: '1741680000000', name: '机械键盘', price: 599, done: false }];
    await seedStorage(page, {
      salary_params: { salaryType: 'monthly', monthlySalary: 8000, note: '不会被修复' },
      work_log: workLog,
      wishlist,
    });
    await gotoSettings(page);
    const stored = await readStorage(page);

    const release = await holdRequests(page, '**/api/account/export');
    const downloads: string[] = [];
    page.on('download', (d) => downloads.push(d.suggestedFilename()));
    const exportButton = page.locator('.page .reset-button').nth(4);
    await expect(exportButton).toHaveText('导出账号与本机数据');
    const download = page.waitForEvent('download');
    await exportButton.click();
    await expect(exportButton).toHaveText('正在导出…');
    await expect(exportButton).toBeDisabled();
    await exportButton.click({ force: true });
    release();
    const file = await download;
    await expect(exportButton).toHaveText('导出账号与本机数据');
    await expect(exportButton).toBeEnabled();

    expect(file.suggestedFilename()).toBe('Veltrim-data.json');
    const text = await readFile(await file.path(), 'utf8');
    expect(text.split('\n')[1]).toBe('  "schemaVersion": 1,');
    const doc = JSON.parse(text);
    expect(doc.cloud).toBeNull();
    expect(typeof doc.cloudError).toBe('string');
    expect(doc.local).toEqual({
      settings: JSON.parse(stored.salary_params),
      workLog: JSON.parse(stored.work_log),
      wishlist: JSON.parse(stored.wishlist),
      recovery: stored.salary_params_recovery_backup ? JSON.parse(stored.salary_params_recovery_backup) : null,
      manualWorkHistory: {},
      pendingOperations: [],
      settingsConflictBackup: null,
      workConflictBackup: null,
    });
    expect(doc.local.settings.note).toBe('不会被修复');
    expect(text).toContain('机械键盘');
    expect(downloads).toEqual(['Veltrim-data.json']);
    expect(dialogs.seen).toEqual([]);
  });
});
