// Damaged values under every stored key the front end reads: every screen and sheet that reads
// the key opens without an error, shows the sound records beside the damaged ones, keeps them
// editable, and sends only sound records to the service.
import { expect, test, type Page } from '@playwright/test';
import { UNREADABLE_OUTBOX_ITEMS } from '../../damaged-outbox';
import { DEEP_CASES, deepText } from '../../deep-values';
import { WORKDAY, settings, typedEntry } from '../clock/fixture';
import { jsonText } from '../../../src/store/json-text';
import { readStorage, readStored, seedStorage, serviceSignIn, setClock, TOKEN_KEY } from '../harness';
import { serviceCall } from '../service';

const ENORMOUS = 'x'.repeat(200_000);

// The cases are independent pages: let them spread over the workers. Each walks several
// screens, so it gets more than the default time on a busy machine.
test.describe.configure({ mode: 'parallel', timeout: 120_000 });

/**
 * Collects uncaught page errors and console errors; `check` fails the test when there were any
 * (console errors matching `network` are the network's report of a refused request, not a script's).
 */
function watchErrors(page: Page, network?: RegExp): { check: () => void } {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(`pageerror: ${error.message}`));
  page.on('console', (message) => {
    // A missing picture or icon is the network's report, not a script error.
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource') && !network?.test(message.text())) {
      errors.push(`console: ${message.text()}`);
    }
  });
  return { check: () => expect(errors).toEqual([]) };
}

async function start(page: Page, values: Record<string, unknown>, raw: Record<string, string> = {}): Promise<void> {
  await seedStorage(page, { theme_mode: 'light', ...values }, raw);
  await setClock(page, `${WORKDAY}T10:00:00`, { paused: true });
  await page.goto('/');
  await expect(page.locator('.hero-card')).toBeVisible();
}

async function openTab(page: Page, text: string, title: string): Promise<void> {
  await page.locator('.tab-item', { hasText: text }).click();
  await expect(page.locator('.header-title')).toHaveText(title);
}

async function openBalance(page: Page): Promise<void> {
  await page.locator('.tab-item', { hasText: '月账' }).click();
  await expect(page.locator('.hero-amount')).toBeVisible();
}

const sheet = (page: Page, label: string) => page.getByRole('dialog', { name: label });

// Damaged values of one day of the work log (also used for the typed-record history).
const DAMAGED_DAYS: [string, unknown][] = [
  ['null', null],
  ['a text', 'eight hours'],
  ['a number', 480],
  ['a list', [480]],
  ['an object without minutes', { updatedAt: 1 }],
  ['minutes as text', { minutes: '480', updatedAt: 1 }],
  ['negative minutes', { minutes: -60, updatedAt: 1 }],
  ['more minutes than a day has', { minutes: 6000, updatedAt: 1 }],
  ['a billing that is a text', { minutes: 480, updatedAt: 1, billing: 'manual' }],
  ['a billing that is a list', { minutes: 480, updatedAt: 1, billing: [1] }],
  ['an enormous text', ENORMOUS],
];

test.describe('damaged days of the work log', () => {
  for (const [name, damaged] of DAMAGED_DAYS) {
    test(`${name}: the sheets open, sound days show and stay editable`, async ({ page }) => {
      const errors = watchErrors(page);
      await start(page, {
        salary_params: settings(),
        work_log: { '2026-03-02': typedEntry(480, 50), '2026-03-03': damaged, [WORKDAY]: damaged },
      });

      // The calendar: the sound day has its work dot, the damaged one none.
      await page.locator('.stat-card').nth(0).click();
      const calendar = sheet(page, '工作日日历');
      await expect(calendar).toBeVisible();
      const cell = (day: string) => calendar.locator('.cal-cell:not(.out)').filter({ has: page.locator('.cal-day-num', { hasText: new RegExp(`^${day}$`) }) });
      await expect(cell('2').locator('.cal-work-dot')).toHaveCount(1);
      await expect(cell('3').locator('.cal-work-dot')).toHaveCount(0);
      await cell('2').click();
      await expect(calendar.locator('.cal-detail-hours')).toHaveText('工作时长 8小时');
      await calendar.getByRole('button', { name: '关闭' }).click();
      await expect(calendar).toBeHidden();

      // The income sheet: the sound day is priced, the damaged one is an empty bar; both can be typed.
      await page.locator('.stat-card').nth(1).click();
      const income = sheet(page, '每日收入');
      await expect(income).toBeVisible();
      await expect(income.locator('.income-bar-val').nth(1)).toHaveText('¥400');
      await expect(income.locator('.income-bar-val').nth(2)).toHaveText('');
      await expect(income.locator('.income-bar-col').nth(2)).toHaveAttribute('aria-label', '3日工时，0分钟');
      await income.getByRole('button', { name: '编辑历史工作数据' }).click();
      await income.locator('.income-bar-col').nth(1).click();
      await expect(income.locator('.income-edit-input')).toHaveValue('8.0');
      await income.locator('.income-edit-input').fill('7.5');
      await income.getByRole('button', { name: '保存' }).click();
      await expect(income.locator('.income-edit-panel')).toHaveCount(0);
      await income.locator('.income-bar-col').nth(2).click();
      await income.locator('.income-edit-input').fill('6');
      await income.getByRole('button', { name: '保存' }).click();
      await expect(income.locator('.income-bar-val').nth(2)).toHaveText('¥259');
      await income.getByRole('button', { name: '关闭' }).click();

      const log = (await readStored<Record<string, { minutes: number; billing?: { manual?: boolean } }>>(page, 'work_log'))!;
      expect(log['2026-03-02'].minutes).toBe(450);
      expect(log['2026-03-02'].billing?.manual).toBe(true);
      expect(log['2026-03-03'].minutes).toBe(360);
      await openBalance(page);
      await expect(page.locator('.page')).not.toContainText('NaN');
      errors.check();
    });
  }

  for (const [name, damaged] of [['null', null], ['a list', [1]], ['a text', 'x'], ['an enormous text', ENORMOUS]] as const) {
    test(`typed-record history as ${name}: the return to automatic timing keeps the typed day`, async ({ page }) => {
      const errors = watchErrors(page);
      await start(page, { salary_params: settings(), work_log: { [WORKDAY]: typedEntry(120) }, manual_work_history: damaged });
      page.once('dialog', (dialog) => void dialog.accept());
      await page.getByRole('button', { name: '恢复自动计时' }).click();
      await expect(page.getByRole('button', { name: '恢复自动计时' })).toHaveCount(0);
      const history = (await readStored<Record<string, { minutes: number }>>(page, 'manual_work_history'))!;
      expect(history[WORKDAY].minutes).toBe(120);
      errors.check();
    });
  }
});

const SOUND_WISH = { id: '1', name: '耳机', price: 20, done: false };
const DAMAGED_WISHES: [string, unknown][] = [
  ['null', null],
  ['a text', 'text'],
  ['a number', 5],
  ['a list', [SOUND_WISH]],
  ['an object without a name', { id: '2', price: 20, done: false }],
  ['a price as text', { id: '3', name: '书', price: '20', done: false }],
  ['a null id', { id: null, name: '书', price: 20, done: false }],
  ['done as text', { id: '4', name: '书', price: 20, done: 'no' }],
  ['an enormous text', ENORMOUS],
];

test.describe('damaged items of the wish list', () => {
  test('the list of the report: null, a text and a number beside a sound wish', async ({ page }) => {
    const errors = watchErrors(page);
    await start(page, { salary_params: settings(), wishlist: [null, 'text', 5, SOUND_WISH] });
    await openTab(page, '愿望', '愿望清单');
    await expect(page.locator('.wish-name')).toHaveText(['耳机']);
    errors.check();
  });

  for (const [name, damaged] of DAMAGED_WISHES) {
    test(`${name}: sound wishes show and can be added, ticked and deleted`, async ({ page }) => {
      const errors = watchErrors(page);
      await start(page, { salary_params: settings(), wishlist: [damaged, SOUND_WISH, damaged] });
      await openTab(page, '愿望', '愿望清单');
      await expect(page.locator('.wish-name')).toHaveText(['耳机']);

      await page.getByRole('button', { name: '＋ 添加愿望' }).click();
      await page.getByPlaceholder('愿望名称（如：新手机）').fill('背包');
      await page.getByPlaceholder('价格（元）').fill('300');
      await page.getByRole('button', { name: '添加', exact: true }).click();
      await expect(page.locator('.wish-name')).toHaveText(['耳机', '背包']);

      await page.getByRole('button', { name: '标记耳机为已完成' }).click();
      await expect(page.locator('.wish').first()).toHaveClass(/done/);
      page.once('dialog', (dialog) => void dialog.accept());
      await page.locator('.wish').nth(1).getByRole('button', { name: '删除' }).click();
      await expect(page.locator('.wish-name')).toHaveText(['耳机']);

      // What is not a wish is left as it was stored; the wishes carry the changes.
      const stored = (await readStored<unknown[]>(page, 'wishlist'))!;
      expect(stored).toEqual([damaged, { ...SOUND_WISH, done: true }, damaged]);
      errors.check();
    });
  }
});

test.describe('damaged settings and slacking state', () => {
  const SOUND_RECORD = { id: '100', amount: 88, note: '提成', date: '2026-03-02' };
  const cases: [string, Record<string, unknown>][] = [
    ['settings as null', { salary_params: null }],
    ['settings as a text', { salary_params: 'salary' }],
    ['settings as a list', { salary_params: [1, 2] }],
    ['a damaged field and records', { salary_params: { ...settings(), payDay: 'abc', extraIncome: [null, 'x', 5, SOUND_RECORD, { id: 1 }] } }],
    ['an enormous job type', { salary_params: { ...settings(), jobType: ENORMOUS, extraIncome: [SOUND_RECORD] } }],
    ['rest days holding null', { salary_params: { ...settings(), restDates: [null, 5, '2026-03-10'], extraIncome: [SOUND_RECORD] } }],
    ['slacking as null', { salary_params: settings(), fishing_state: null }],
    ['slacking as a list', { salary_params: settings(), fishing_state: [true] }],
    ['slacking on with a text start', { salary_params: settings(), fishing_state: { isFishing: true, startAt: 'now' } }],
    ['slacking on without a start', { salary_params: settings(), fishing_state: { isFishing: true } }],
    ['slacking on with a start too large for a date', { salary_params: settings(), fishing_state: { isFishing: true, startAt: 1e300 } }],
    ['slacking as text', { salary_params: settings(), fishing_state: { isFishing: 'yes', startAt: ENORMOUS } }],
  ];
  for (const [name, values] of cases) {
    test(`${name}: every screen and sheet opens`, async ({ page }) => {
      const errors = watchErrors(page);
      await start(page, values);
      await expect(page.locator('.hero-card')).not.toContainText('NaN');
      await page.locator('.stat-card').nth(0).click();
      await sheet(page, '工作日日历').getByRole('button', { name: '关闭' }).click();
      await page.locator('.stat-card').nth(1).click();
      await expect(sheet(page, '每日收入').locator('.income-total-amount')).not.toContainText('NaN');
      await sheet(page, '每日收入').getByRole('button', { name: '关闭' }).click();
      const stored = values.salary_params as { extraIncome?: unknown[] } | null;
      await openTab(page, '外快', '工钱账本');
      if (stored && Array.isArray(stored.extraIncome) && stored.extraIncome.length > 0) await expect(page.locator('.record-note')).toHaveText(['提成']);
      await openBalance(page);
      await expect(page.locator('.page')).not.toContainText('NaN');
      await openTab(page, '愿望', '愿望清单');
      await page.locator('.tab-item', { hasText: '设置' }).click();
      await expect(page.locator('.field-row').first()).toBeVisible();
      errors.check();
    });
  }
});

test.describe('damaged outbox items', () => {
  for (const [name, head] of UNREADABLE_OUTBOX_ITEMS) {
    test(`${name} at the head never holds back the sound entries behind it`, async ({ page }) => {
      const errors = watchErrors(page);
      const session = await serviceSignIn();
      const wish = { id: '1741480000000', name: '耳机', price: 20, done: false };
      const outbox = [
        head,
        { key: `wish-create:${wish.id}`, revision: 1741480000000, payload: { name: wish.name, price: wish.price, clientId: wish.id } },
        head,
      ];
      await start(
        page,
        { salary_params: settings(), wishlist: [wish], data_owner_uid: session.id, [`sync_outbox:${session.id}`]: outbox },
        { [TOKEN_KEY]: session.token },
      );
      await expect.poll(async () => readStored(page, `sync_outbox:${session.id}`)).toEqual([]);
      const wishes = await serviceCall<{ name: string; price: number }[]>('GET', '/api/wishes', session.token);
      expect(wishes.data?.map((w) => [w.name, w.price])).toEqual([['耳机', 20]]);
      errors.check();
    });
  }
});

test.describe('damaged archives', () => {
  test('an archive brought back at sign-in shows its sound records and sends only sound days', async ({ page }) => {
    const errors = watchErrors(page);
    const session = await serviceSignIn();
    const archive = {
      salary_params: { ...settings(), payDay: 'abc' },
      work_log: { '2026-03-02': typedEntry(480, 50), '2026-03-03': null, '2026-03-04': 'x', '2026-03-xx': typedEntry(60) },
      wishlist: [null, SOUND_WISH],
      fishing_state: [1],
      salary_params_recovery_backup: null,
      manual_work_history: 'x',
    };
    await start(page, { salary_params: settings(), [`account_archive:${session.id}`]: archive }, { [TOKEN_KEY]: session.token });
    await expect.poll(async () => readStored(page, 'data_owner_uid')).toBe(session.id);
    await expect
      .poll(async () => Object.keys((await serviceCall<Record<string, unknown>>('GET', '/api/work-log?year=2026&month=3', session.token)).data ?? {}))
      .toEqual(['2026-03-02']);
    await page.locator('.stat-card').nth(1).click();
    await expect(sheet(page, '每日收入').locator('.income-bar-val').nth(1)).toHaveText('¥400');
    await sheet(page, '每日收入').getByRole('button', { name: '关闭' }).click();
    await openTab(page, '愿望', '愿望清单');
    expect(await readStored(page, `sync_outbox:${session.id}`)).toEqual([]);
    errors.check();
  });
});

test.describe('values nested thousands of levels deep', () => {
  const ACCOUNT = '10001';
  const record = { id: '100', amount: 88, note: '提成', date: '2026-03-02' };
  // A signed-out device with a sound value under every key the program reads, and an account's
  // keys that wait for its next sign-in.
  const sound: Record<string, unknown> = {
    salary_params: { ...settings(), extraIncome: [record] },
    salary_params_recovery_backup: { monthlySalary: 'x' },
    work_log: { '2026-03-02': typedEntry(480, 50) },
    manual_work_history: { '2026-03-02': typedEntry(300) },
    fishing_state: { isFishing: false, startAt: 0 },
    theme_mode: 'light',
    wishlist: [SOUND_WISH],
    data_owner_uid: '',
    'sync_outbox:guest': [],
    [`sync_outbox:${ACCOUNT}`]: [{ key: 'wish-delete:1', revision: 5, payload: { id: '1' } }],
    [`account_archive:${ACCOUNT}`]: { salary_params: settings(), work_log: {}, wishlist: [], fishing_state: null, salary_params_recovery_backup: null, manual_work_history: null },
    [`settings_revision:${ACCOUNT}`]: 'r1',
    [`wish_ids:${ACCOUNT}`]: { c1: 5 },
    [`work_conflicts:${ACCOUNT}`]: ['2026-03-02'],
    [`settings_conflict_backup:${ACCOUNT}`]: { monthlySalary: 1 },
    [`work_conflict_backup:${ACCOUNT}`]: {},
  };
  for (const [name, shape, levels] of DEEP_CASES) {
    for (const key of [...Object.keys(sound), TOKEN_KEY]) {
      test(`${name} under ${key}: the page starts, every tab opens, every other key is kept`, async ({ page }) => {
        // The service refuses a request whose token is that long, without the headers CORS asks for.
        const errors = watchErrors(page, key === TOKEN_KEY ? /^Access to fetch at '[^']*\/api\/me' .* blocked by CORS policy/ : undefined);
        const text = deepText(shape, levels);
        const values = { ...sound };
        delete values[key];
        // Damaged settings get their recovery copy only where none is kept yet.
        if (key === 'salary_params') delete values.salary_params_recovery_backup;
        await seedStorage(page, values, { [key]: text });
        const seeded: Record<string, string> = { [key]: text };
        for (const [name, value] of Object.entries(values)) seeded[name] = jsonText(value) as string;
        await setClock(page, `${WORKDAY}T10:00:00`, { paused: true });
        await page.goto('/');
        await expect(page.locator('.hero-card')).toBeVisible();
        await expect(page.locator('.hero-card')).not.toContainText('NaN');
        await openTab(page, '外快', '工钱账本');
        if (key !== 'salary_params') await expect(page.locator('.record-note')).toHaveText(['提成']);
        await openBalance(page);
        await openTab(page, '愿望', '愿望清单');
        if (key !== 'wishlist') await expect(page.locator('.wish-name')).toHaveText(['耳机']);
        await page.locator('.tab-item', { hasText: '设置' }).click();
        await expect(page.locator('.field-row').first()).toBeVisible();
        await page.locator('.tab-item', { hasText: '首页' }).click();
        await expect(page.locator('.hero-card')).toBeVisible();

        // Only the damaged-record rule of the key writes: the settings' recovery copy, the theme
        // ("light"), and today's automatic sample, which replaces a log that is not an object and
        // joins the days, damaged or not, of one that is.
        const after = await readStorage(page);
        const log = after.work_log;
        const { [WORKDAY]: sample, ...days } = JSON.parse(log) as Record<string, unknown>;
        expect(sample).toMatchObject({ billing: { manual: false } });
        if (key === 'work_log' && shape === 'lists') expect(Object.keys(days)).toEqual([]);
        else if (key === 'work_log') expect(log.startsWith(`${text.slice(0, -1)},"${WORKDAY}":`)).toBe(true);
        else after.work_log = jsonText(days) as string;
        const expected: Record<string, string> = { ...seeded };
        if (key === 'work_log') delete expected.work_log, delete after.work_log;
        if (key === 'salary_params') expected.salary_params_recovery_backup = text;
        expected.theme_mode = key === 'theme_mode' ? '"light"' : seeded.theme_mode;
        // A token that long cannot be sent; whatever the session check makes of it is the token's own key.
        if (key === TOKEN_KEY) delete expected[key], delete after[key];
        expect(after).toEqual(expected);
        errors.check();
      });
    }
  }
});
