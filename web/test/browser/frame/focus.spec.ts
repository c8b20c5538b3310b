// Keyboard focus, walked with the keyboard alone: every control shows its focus ring, and when a
// control that held the focus goes away (a picked day, the add form opened or closed, a deletion,
// a closed sheet, dialog, editor or card, a banner) the focus lands on the control that follows,
// never on the body. Each walk runs in light, in dark and with more contrast asked for.
import { expect, test, type Locator, type Page } from '@playwright/test';
import { lastSmsCode, recordDialogs, seedStorage, signIn, uniquePhone } from '../harness';
import { WORKDAY, openHome, typedEntry, type Seed } from '../clock/fixture';

// Every walk and sweep starts from a page of its own: they may run side by side.
test.describe.configure({ mode: 'parallel' });

const MODES = [
  { name: 'light', theme: 'light', contrast: 'no-preference' },
  { name: 'dark', theme: 'dark', contrast: 'no-preference' },
  { name: 'more contrast', theme: 'light', contrast: 'more' },
] as const;
type Mode = (typeof MODES)[number];

/** Enough presses to pass every control of the longest screen (the settings) and come round. */
const MAX_TABS = 120;

async function open(page: Page, mode: Mode, seed: Seed = {}): Promise<void> {
  await page.emulateMedia({ contrast: mode.contrast });
  await openHome(page, `${WORKDAY}T10:00:00`, { ...seed, theme: mode.theme });
}

interface FocusState {
  /** What has the focus, in words, for the failure messages; "body" when nothing has. */
  where: string;
  /** Its place among the page's elements. */
  index: number;
  /** Its ring: the outline (style and width) or the box shadow of what draws it. */
  ring: { drawnBy: string; outline: string; width: number; shadow: string } | null;
}

/**
 * The focused control and its ring: its outline, or a box shadow. A check box drawn by the
 * element after it (the labelled switch keeps an invisible box for the keyboard) shows it there.
 */
function focusState(page: Page): Promise<FocusState> {
  return page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || el === document.body) return { where: 'body', index: -1, ring: null };
    const name = el.getAttribute('aria-label') ?? el.getAttribute('placeholder') ?? el.textContent?.trim().slice(0, 20);
    const box = el.getBoundingClientRect();
    const drawn = box.width * box.height === 0 && el.nextElementSibling ? el.nextElementSibling : el;
    const style = getComputedStyle(drawn);
    return {
      where: `${el.tagName.toLowerCase()}.${[...el.classList].join('.')} "${name ?? ''}"`,
      index: [...document.querySelectorAll('*')].indexOf(el),
      ring: {
        drawnBy: drawn === el ? 'the control' : 'the element after it',
        outline: style.outlineStyle,
        width: Number.parseFloat(style.outlineWidth),
        shadow: style.boxShadow,
      },
    };
  });
}

async function describeFocus(page: Page): Promise<string> {
  return (await focusState(page)).where;
}

function expectRingIn(state: FocusState): void {
  expect(state.ring, `focus on ${state.where}`).not.toBeNull();
  const { outline, width, shadow } = state.ring!;
  expect((outline !== 'none' && width > 0) || shadow !== 'none', `ring of ${state.where}: ${JSON.stringify(state.ring)}`).toBe(true);
}

async function expectRing(page: Page): Promise<void> {
  expectRingIn(await focusState(page));
}

/** Presses Tab until the control has the focus. */
async function tabTo(page: Page, control: Locator): Promise<void> {
  for (let i = 0; i < MAX_TABS; i++) {
    await page.keyboard.press('Tab');
    if (await control.evaluate((el) => el === document.activeElement).catch(() => false)) return;
  }
  throw new Error(`Tab never reached the control; the focus is on ${await describeFocus(page)}`);
}

/** Tabs to the control and presses a key on it (Enter unless told). */
async function press(page: Page, control: Locator, key = 'Enter'): Promise<void> {
  await tabTo(page, control);
  await page.keyboard.press(key);
}

async function expectFocusOn(page: Page, control: Locator): Promise<void> {
  await expect(control, `the focus is on ${await describeFocus(page)}`).toBeFocused();
  await expectRing(page);
}

async function openTab(page: Page, text: string): Promise<void> {
  await press(page, page.locator('.tab-item', { hasText: text }));
  await expect(page.locator('.tab-item.active')).toHaveText(new RegExp(text));
  await expect(page.locator('.page-slide > .page')).toBeVisible();
}

/** Opens a sheet or dialog with the keyboard and waits for the focus to be in it. */
async function openPanel(page: Page, opener: Locator, name: string, key = 'Enter'): Promise<Locator> {
  await press(page, opener, key);
  const panel = page.getByRole('dialog', { name });
  await expect(panel.locator(':focus')).toHaveCount(1);
  return panel;
}

const ledgerRecords = (notes: string[]) => ({
  settings: {
    extraIncome: notes.map((note, i) => ({ id: String(i + 1), amount: 100 + i, note, date: `2026-03-0${7 - i}` })),
  },
});
const WISHES = ['手机', '耳机', '相机'].map((name, i) => ({ id: String(i + 1), name, price: 100 * (i + 1), done: false }));

interface Setup {
  seed?: Seed;
  /** Storage values beyond the home screen's seed. */
  stored?: Record<string, unknown>;
  signedIn?: boolean;
}

interface Walk extends Setup {
  name: string;
  walk: (page: Page) => Promise<void>;
}

async function setUp(page: Page, mode: Mode, { seed, stored, signedIn }: Setup): Promise<void> {
  if (stored) await seedStorage(page, stored);
  if (signedIn) await signIn(page);
  await open(page, mode, seed);
}

const addButton = (page: Page, text: string) => page.getByRole('button', { name: text });
const dateField = (page: Page) => page.locator('.date-value');

const WALKS: Walk[] = [
  {
    name: 'ledger: opening the add form focuses its first field; a picked day and 收起日历 the date field; cancel and add the add button',
    walk: async (page) => {
      await openTab(page, '外快');
      const add = addButton(page, '＋ 添加额外收入');
      await press(page, add);
      await expectFocusOn(page, page.getByPlaceholder('金额（元）'));
      await page.keyboard.type('88');

      await press(page, dateField(page));
      await press(page, page.getByRole('button', { name: '2026年3月5日' }));
      await expect(page.locator('.calendar')).toBeHidden();
      await expectFocusOn(page, dateField(page));
      await expect(dateField(page)).toHaveText(/2026年03月05日/);

      await page.keyboard.press('Enter');
      await press(page, page.getByRole('button', { name: '收起日历' }));
      await expectFocusOn(page, dateField(page));

      await press(page, page.getByRole('button', { name: '添加', exact: true }));
      await expect(page.locator('.record-amount')).toHaveText(['+¥88.00']);
      await expectFocusOn(page, add);

      await press(page, add);
      await press(page, page.getByRole('button', { name: '取消' }));
      await expect(page.locator('.add-form')).toBeHidden();
      await expectFocusOn(page, add);
    },
  },
  {
    name: 'ledger: a refused amount keeps the form and the focus on 添加',
    walk: async (page) => {
      const dialogs = recordDialogs(page);
      await openTab(page, '外快');
      await press(page, addButton(page, '＋ 添加额外收入'));
      const confirm = page.getByRole('button', { name: '添加', exact: true });
      await press(page, confirm);
      await expect.poll(() => dialogs.seen).toEqual(['alert: 请输入有效金额']);
      await expectFocusOn(page, confirm);
    },
  },
  {
    name: 'wish list: opening the add form focuses the name; cancel and add the add button',
    walk: async (page) => {
      await openTab(page, '愿望');
      const add = addButton(page, '＋ 添加愿望');
      await press(page, add);
      await expectFocusOn(page, page.getByPlaceholder('愿望名称（如：新手机）'));
      await press(page, page.getByRole('button', { name: '取消' }));
      await expectFocusOn(page, add);

      await press(page, add);
      await page.keyboard.type('新手机');
      await page.keyboard.press('Tab');
      await page.keyboard.type('1999');
      await press(page, page.getByRole('button', { name: '添加', exact: true }));
      await expect(page.locator('.wish-name')).toHaveText(['新手机']);
      await expectFocusOn(page, add);
    },
  },
  ...(
    [
      { screen: '外快', kind: 'record', seed: ledgerRecords(['甲', '乙', '丙']), add: '＋ 添加额外收入' },
      { screen: '愿望', kind: 'wish', stored: { wishlist: WISHES }, add: '＋ 添加愿望' },
    ] as const
  ).map(
    ({ screen, kind, add, ...setup }): Walk => ({
      name: `${screen}: a deletion focuses the next record's delete button, else the previous one, else the add button; a refused one stays`,
      ...setup,
      walk: async (page) => {
        const dialogs = recordDialogs(page);
        await openTab(page, screen);
        const deletes = page.locator(`.${kind}-delete`);
        await expect(deletes).toHaveCount(3);

        dialogs.confirmAnswer = false;
        await press(page, deletes.nth(1));
        await expect.poll(() => dialogs.seen.length).toBe(1);
        await expect(deletes).toHaveCount(3);
        await expectFocusOn(page, deletes.nth(1));

        dialogs.confirmAnswer = true;
        // The middle one: the next takes its place.
        await page.keyboard.press('Enter');
        await expect(deletes).toHaveCount(2);
        await expectFocusOn(page, deletes.nth(1));
        // The last one: the previous.
        await page.keyboard.press('Enter');
        await expect(deletes).toHaveCount(1);
        await expectFocusOn(page, deletes.nth(0));
        // The only one: the add button.
        await page.keyboard.press('Enter');
        await expect(deletes).toHaveCount(0);
        await expectFocusOn(page, addButton(page, add));
      },
    }),
  ),
  ...(
    [
      { card: '工作日日历', sheet: '工作日日历', close: '关闭' },
      { card: '本月已赚', sheet: '每日收入', close: '关闭' },
    ] as const
  ).flatMap(({ card, sheet, close }) =>
    (['Escape', close] as const).map(
      (how): Walk => ({
        name: `home: the ${sheet} sheet closed by ${how} gives the focus back to its card`,
        walk: async (page) => {
          const opener = page.getByRole('button', { name: new RegExp(`^${card}`) });
          await press(page, opener);
          const panel = page.getByRole('dialog', { name: sheet });
          await expect(panel).toBeVisible();
          if (how === 'Escape') await page.keyboard.press('Escape');
          else await press(page, panel.getByRole('button', { name: close }));
          await expect(panel).toBeHidden();
          await expectFocusOn(page, opener);
        },
      }),
    ),
  ),
  ...(['Escape', '取消'] as const).map(
    (how): Walk => ({
      name: `home: the overtime sheet closed by ${how} gives the focus back to the overtime switch`,
      walk: async (page) => {
        const toggle = page.locator('.overtime-card input[type="checkbox"]');
        await press(page, toggle, 'Space');
        const panel = page.getByRole('dialog', { name: '设置加班时长' });
        await expectFocusOn(page, panel.locator('.ot-slider'));
        if (how === 'Escape') await page.keyboard.press('Escape');
        else await press(page, panel.getByRole('button', { name: '取消' }));
        await expect(panel).toBeHidden();
        await expectFocusOn(page, toggle);
      },
    }),
  ),
  {
    name: 'home: the income editor closed by 取消, ✕ and 保存 gives the focus back to the bar of its day',
    walk: async (page) => {
      await press(page, page.getByRole('button', { name: /^本月已赚/ }));
      const panel = page.getByRole('dialog', { name: '每日收入' });
      await press(page, panel.getByRole('button', { name: '编辑历史工作数据' }));
      const bar = panel.getByRole('button', { name: '5日工时，0分钟', exact: true });
      for (const close of ['取消', '✕']) {
        await press(page, bar);
        await expect(panel.locator('.income-edit-panel')).toBeVisible();
        await press(page, panel.getByRole('button', { name: close }));
        await expect(panel.locator('.income-edit-panel')).toBeHidden();
        await expectFocusOn(page, bar);
      }
      await press(page, bar);
      await press(page, panel.getByPlaceholder('如 8 或 7.5'));
      await page.keyboard.type('7.5');
      await press(page, panel.getByRole('button', { name: '保存' }));
      await expect(panel.locator('.income-edit-panel')).toBeHidden();
      const saved = panel.getByRole('button', { name: '5日工时，450分钟', exact: true });
      await expectFocusOn(page, saved);
    },
  },
  {
    name: 'home: 恢复自动计时 takes its banner away; the focus moves on to the calendar card',
    seed: { workLog: { [WORKDAY]: typedEntry(300) } },
    walk: async (page) => {
      recordDialogs(page);
      await press(page, page.getByRole('button', { name: '恢复自动计时' }));
      await expect(page.getByRole('button', { name: '恢复自动计时' })).toBeHidden();
      await expectFocusOn(page, page.getByRole('button', { name: /^工作日日历/ }));
    },
  },
  ...(['Escape', '取消'] as const).map(
    (how): Walk => ({
      name: `sign-in dialog closed by ${how}, and the legal dialog above it by Escape and 返回登录`,
      walk: async (page) => {
        const opener = page.locator('.auth-bar').getByRole('button', { name: '手机号登录' });
        await press(page, opener);
        const dialog = page.getByRole('dialog', { name: '手机号登录' });
        const privacy = dialog.getByRole('button', { name: '隐私说明' });
        await expectFocusOn(page, privacy);
        for (const back of ['Escape', '返回登录']) {
          await page.keyboard.press('Enter');
          const legal = page.getByRole('dialog', { name: '隐私说明' });
          await expectFocusOn(page, legal.getByRole('button', { name: '返回登录' }));
          await page.keyboard.press(back === 'Escape' ? 'Escape' : 'Enter');
          await expect(legal).toBeHidden();
          await expectFocusOn(page, privacy);
        }
        if (how === 'Escape') await page.keyboard.press('Escape');
        else await press(page, dialog.getByRole('button', { name: '取消' }));
        await expect(dialog).toBeHidden();
        await expectFocusOn(page, opener);
      },
    }),
  ),
  {
    name: 'sign-in: the code field after the code is sent; the sign-out button in the place of the sign-in button; the sign-in button after signing out',
    walk: async (page) => {
      const phone = uniquePhone();
      await press(page, page.locator('.auth-bar').getByRole('button', { name: '手机号登录' }));
      const dialog = page.getByRole('dialog', { name: '手机号登录' });
      await expectFocusOn(page, dialog.getByRole('button', { name: '隐私说明' }));
      await press(page, dialog.locator('#login-phone'));
      await page.keyboard.type(phone);
      await press(page, dialog.getByRole('button', { name: '获取验证码' }));
      await expectFocusOn(page, dialog.locator('#login-code'));
      await page.keyboard.type(await lastSmsCode(phone));
      await press(page, dialog.getByRole('button', { name: '登录', exact: true }));
      await expect(dialog).toBeHidden();
      const signOut = page.locator('.auth-bar').getByRole('button', { name: '退出' });
      await expectFocusOn(page, signOut);

      await page.keyboard.press('Enter');
      await expectFocusOn(page, page.locator('.auth-bar').getByRole('button', { name: '手机号登录' }));
    },
  },
  {
    name: 'settings: closing a legal card gives the focus back to its button',
    walk: async (page) => {
      await openTab(page, '设置');
      for (const title of ['隐私说明', '用户协议']) {
        const opener = page.getByRole('button', { name: title });
        await press(page, opener);
        await press(page, page.getByRole('button', { name: '关闭说明' }));
        await expect(page.locator('.legal-card')).toBeHidden();
        await expectFocusOn(page, opener);
      }
    },
  },
  {
    name: 'settings: the deletion card, disabled while it asks for a code, gives the focus back to the pressed button',
    signedIn: true,
    walk: async (page) => {
      await expect(page.locator('.auth-bar').getByRole('button', { name: '退出' })).toBeVisible();
      await openTab(page, '设置');
      await press(page, page.getByRole('button', { name: '注销账号' }));
      const ask = page.getByRole('button', { name: '获取注销验证码' });
      await press(page, ask);
      await expect(page.locator('.deletion-card [role="status"]')).toHaveText('验证码已发送至账号绑定手机');
      await expectFocusOn(page, ask);
    },
  },
];

for (const mode of MODES) {
  test.describe(`keyboard walks (${mode.name})`, () => {
    for (const { name, walk, ...setup } of WALKS) {
      test(name, async ({ page }) => {
        await setUp(page, mode, setup);
        await walk(page);
      });
    }
  });
}

/** The screens, sheets and dialogs whose every control the ring sweep visits. */
const SWEEPS: (Setup & { name: string; show: (page: Page) => Promise<void> })[] = [
  { name: 'home', show: async () => {} },
  { name: 'home with its typed-record banner', seed: { workLog: { [WORKDAY]: typedEntry(300) } }, show: async () => {} },
  {
    name: 'ledger with its add form and calendar open',
    seed: ledgerRecords(['甲']),
    show: async (page) => {
      await openTab(page, '外快');
      await press(page, addButton(page, '＋ 添加额外收入'));
      await press(page, dateField(page));
    },
  },
  { name: 'month balance', show: (page) => openTab(page, '月账') },
  {
    name: 'wish list with its add form open',
    stored: { wishlist: WISHES },
    show: async (page) => {
      await openTab(page, '愿望');
      await press(page, addButton(page, '＋ 添加愿望'));
    },
  },
  {
    name: 'settings with a legal card and the deletion card open',
    show: async (page) => {
      await openTab(page, '设置');
      await press(page, page.getByRole('button', { name: '隐私说明' }));
      await press(page, page.getByRole('button', { name: '注销账号' }));
    },
  },
  { name: 'settings, hourly pay', seed: { settings: { salaryType: 'hourly' } }, show: (page) => openTab(page, '设置') },
  {
    name: 'overtime sheet',
    show: async (page) => {
      await openPanel(page, page.locator('.overtime-card input[type="checkbox"]'), '设置加班时长', 'Space');
    },
  },
  {
    name: 'calendar sheet',
    show: async (page) => {
      await openPanel(page, page.getByRole('button', { name: /^工作日日历/ }), '工作日日历');
    },
  },
  {
    name: 'income sheet in edit mode with its editor',
    show: async (page) => {
      const panel = await openPanel(page, page.getByRole('button', { name: /^本月已赚/ }), '每日收入');
      await press(page, panel.getByRole('button', { name: '编辑历史工作数据' }));
      await press(page, panel.getByRole('button', { name: '5日工时，0分钟', exact: true }));
      await expect(panel.locator('.income-edit-panel')).toBeVisible();
    },
  },
  {
    name: 'sign-in dialog',
    show: async (page) => {
      await openPanel(page, page.locator('.auth-bar').getByRole('button', { name: '手机号登录' }), '手机号登录');
    },
  },
  { name: 'home signed in', signedIn: true, show: (page) => expect(page.getByRole('button', { name: '退出' })).toBeVisible() },
  {
    name: 'legal dialog',
    show: async (page) => {
      const login = await openPanel(page, page.locator('.auth-bar').getByRole('button', { name: '手机号登录' }), '手机号登录');
      await openPanel(page, login.getByRole('button', { name: '隐私说明' }), '隐私说明');
    },
  },
];

for (const mode of MODES) {
  test.describe(`focus ring on every control (${mode.name})`, () => {
    for (const { name, show, ...setup } of SWEEPS) {
      test(name, async ({ page }) => {
        await setUp(page, mode, setup);
        await show(page);
        // Round the whole tab order once: to its end, where the focus leaves the page, or back to
        // a control already seen (a dialog's trap wraps it within the dialog).
        const seen = new Set<number>();
        let leftPage = false;
        for (let i = 0; i < MAX_TABS; i++) {
          await page.keyboard.press('Tab');
          const state = await focusState(page);
          if (state.where === 'body') {
            // Past the last control the focus leaves the page; the next Tab starts from the top.
            if (leftPage) break;
            leftPage = true;
            continue;
          }
          if (seen.has(state.index)) break;
          seen.add(state.index);
          expectRingIn(state);
        }
        expect(seen.size).toBeGreaterThan(0);
      });
    }
  });
}
