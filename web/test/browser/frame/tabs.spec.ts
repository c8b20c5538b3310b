import { expect, test, type Page } from '@playwright/test';

const TABS = [
  { key: 'clock', text: '首页', icon: '⏰' },
  { key: 'ledger', text: '外快', icon: '💰' },
  { key: 'balance', text: '月账', icon: '📊' },
  { key: 'wishlist', text: '愿望', icon: '🎁' },
  { key: 'params', text: '设置', icon: '⚙️' },
];

/** Slows every animation of the page a hundredfold, so that a slide can be caught at its start. */
async function slowAnimations(page: Page): Promise<void> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Animation.enable');
  await cdp.send('Animation.setPlaybackRate', { playbackRate: 0.01 });
}

const tab = (page: Page, text: string) => page.locator('.tab-bar .tab-item', { hasText: text });

/** Marks the current page wrapper so that a rebuilt one can be told apart. */
async function markSlide(page: Page): Promise<void> {
  await page.locator('.page-slide').evaluate((el) => el.setAttribute('data-old', '1'));
}

/** The wrapper's page-enter animation at its first frame: the inline shift and the x offset. */
async function slideStart(page: Page): Promise<{ shift: string; name: string; x: number }> {
  return page.locator('.page-slide').evaluate((el) => {
    const style = getComputedStyle(el);
    const anim = el.getAnimations().find((a) => (a as CSSAnimation).animationName === 'page-enter');
    let x = Number.NaN;
    if (anim) {
      anim.pause();
      anim.currentTime = 0;
      x = new DOMMatrix(getComputedStyle(el).transform).m41;
      anim.finish();
    }
    return { shift: style.getPropertyValue('--page-shift').trim(), name: style.animationName, x };
  });
}

async function activeKeys(page: Page): Promise<string[]> {
  return page.locator('.tab-item.active .tab-text').allTextContents();
}

/** Makes the content area scrollable and scrolls it down. */
async function scrollContentDown(page: Page): Promise<number> {
  return page.locator('main.content').evaluate((el) => {
    const spacer = document.createElement('div');
    spacer.style.height = '3000px';
    spacer.className = 'test-spacer';
    el.appendChild(spacer);
    el.scrollTop = 600;
    return el.scrollTop;
  });
}

test.describe('tab bar', () => {
  test.beforeEach(async ({ page }) => {
    await slowAnimations(page);
    await page.goto('/');
    await expect(page.locator('.tab-bar')).toBeVisible();
  });

  test('shows the five tabs in order with icon, text and dot, the home tab current', async ({ page }) => {
    const items = page.locator('nav.tab-bar > button.tab-item');
    await expect(items).toHaveCount(5);
    for (const [i, t] of TABS.entries()) {
      const item = items.nth(i);
      await expect(item).toHaveAttribute('type', 'button');
      await expect(item.locator('.tab-icon')).toHaveText(t.icon);
      await expect(item.locator('.tab-text')).toHaveText(t.text);
      await expect(item.locator('.tab-dot')).toHaveText('');
    }
    await expect(items.nth(0)).toHaveClass(/\bactive\b/);
    await expect(items.nth(0)).toHaveAttribute('aria-current', 'page');
    await expect(page.locator('[aria-current]')).toHaveCount(1);
    await expect(page).toHaveTitle('岚栖时钟');
    // The first screen comes in from the right.
    const start = await slideStart(page);
    expect(start.shift).toBe('32px');
    expect(start.name).toBe('page-enter');
    expect(start.x).toBeCloseTo(32, 0);
  });

  test('the slide comes from the side the chosen tab lies on', async ({ page }) => {
    const steps: [string, number][] = [
      ['愿望', 32], // clock -> wishlist: from the right
      ['外快', -32], // wishlist -> ledger: from the left
      ['设置', 32],
      ['首页', -32], // params -> clock: from the left
      ['月账', 32],
    ];
    for (const [text, shift] of steps) {
      await tab(page, text).click();
      await expect(tab(page, text)).toHaveAttribute('aria-current', 'page');
      expect(await activeKeys(page)).toEqual([text]);
      await expect(page.locator('[aria-current]')).toHaveCount(1);
      const start = await slideStart(page);
      expect(start.shift, text).toBe(`${shift}px`);
      expect(start.x, text).toBeCloseTo(shift, 0);
    }
  });

  test('each switch builds a fresh screen and scrolls the content to the top', async ({ page }) => {
    await tab(page, '设置').click();
    await expect(page.locator('.page-slide')).toHaveCount(1);
    await markSlide(page);
    expect(await scrollContentDown(page)).toBeGreaterThan(0);

    await tab(page, '首页').click();
    await expect(page.locator('.page-slide')).toHaveCount(1);
    await expect(page.locator('.page-slide[data-old]')).toHaveCount(0);
    await expect.poll(() => page.locator('main.content').evaluate((el) => el.scrollTop)).toBe(0);

    // Coming back to a tab builds its screen again rather than showing the old one.
    await markSlide(page);
    await tab(page, '设置').click();
    await expect(page.locator('.page-slide[data-old]')).toHaveCount(0);
  });

  test('the current tab does nothing: same screen, same scroll position', async ({ page }) => {
    await markSlide(page);
    const before = await scrollContentDown(page);
    await tab(page, '首页').click();
    await page.waitForTimeout(100);
    await expect(page.locator('.page-slide[data-old]')).toHaveCount(1);
    expect(await page.locator('main.content').evaluate((el) => el.scrollTop)).toBe(before);
  });

  test('no page animation under reduced motion', async ({ page }) => {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await tab(page, '外快').click();
    const start = await slideStart(page);
    expect(start.name).toBe('none');
    expect(start.shift).toBe('32px');
  });
});

test.describe('veltrim:navigate', () => {
  const navigate = (page: Page, detail: unknown) =>
    page.evaluate((d) => window.dispatchEvent(new CustomEvent('veltrim:navigate', { detail: d })), detail);

  test('switches to a page key and ignores any other detail', async ({ page }) => {
    await slowAnimations(page);
    await page.goto('/');
    await navigate(page, 'params');
    await expect(tab(page, '设置')).toHaveAttribute('aria-current', 'page');
    await expect(page.locator('.page-slide')).toHaveCount(1);
    await markSlide(page);

    for (const bad of ['Params', 'settings', '', ' params', 42, null, { key: 'clock' }, ['clock']]) {
      await navigate(page, bad);
    }
    // The same page again changes nothing either.
    await navigate(page, 'params');
    await page.waitForTimeout(100);
    expect(await activeKeys(page)).toEqual(['设置']);
    await expect(page.locator('.page-slide[data-old]')).toHaveCount(1);

    await navigate(page, 'ledger');
    await expect(tab(page, '外快')).toHaveAttribute('aria-current', 'page');
    expect((await slideStart(page)).shift).toBe('-32px');
  });
});

test('the start page holds only the mount element and loads hashed assets', async ({ page, request }) => {
  const html = await (await request.get('/')).text();
  expect(html).toMatch(/<html lang="zh-CN">/);
  expect(html).toMatch(/<meta charset="UTF-8"/);
  expect(html).toContain('content="width=device-width, initial-scale=1.0, viewport-fit=cover"');
  expect(html).toMatch(/<meta name="theme-color" content="#f7f3ec"/);
  expect(html).toContain('<title>岚栖时钟</title>');
  expect(html).toMatch(/<script type="module" crossorigin src="\/assets\/[^"]+\.js"><\/script>/);
  expect(html).toMatch(/<link rel="stylesheet" crossorigin href="\/assets\/[^"]+\.css">/);
  // No inline script: every script element has a source.
  expect(html.match(/<script\b[^>]*>/g)?.every((tag) => /\bsrc=/.test(tag))).toBe(true);
  expect(html.replace(/\s+/g, ' ')).toMatch(/<body> <div id="app"><\/div> <\/body>/);

  await page.goto('/');
  await expect(page.locator('#app > .app')).toHaveCount(1);
  await expect(page.locator('#app > *')).toHaveCount(1);
});

test('only the home screen comes with the start; other screens, sheets, the sign-in dialog and legal texts load when first shown', async ({ page }) => {
  const scripts: string[] = [];
  page.on('response', (response) => {
    const path = new URL(response.url()).pathname;
    if (path.endsWith('.js')) scripts.push(path.replace(/^\/assets\/|-[\w-]{8}\.js$/g, ''));
  });
  const loadedSince = (from: number) => scripts.slice(from);

  await page.goto('/');
  await expect(page.locator('.hero-card')).toBeVisible();
  expect(scripts).toEqual(['index']);

  // A sheet, and the legal dialog over the sign-in dialog.
  await page.locator('.stat-card').first().click();
  await expect(page.getByRole('dialog', { name: '工作日日历' })).toBeVisible();
  expect(scripts).toContain('CalendarSheet');
  await page.keyboard.press('Escape');
  expect(scripts).not.toContain('LoginModal');
  await page.getByRole('button', { name: '手机号登录' }).click();
  await expect(page.getByRole('dialog', { name: '手机号登录' })).toBeVisible();
  expect(scripts).toContain('LoginModal');
  await page.getByRole('dialog', { name: '手机号登录' }).getByRole('button', { name: '隐私说明' }).click();
  await expect(page.getByRole('dialog', { name: '隐私说明' })).toBeVisible();
  expect(scripts).toEqual(expect.arrayContaining(['LegalModal', 'legal-texts']));
  expect(scripts).not.toContain('IncomeSheet');
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');

  const screens: [string, string, string][] = [
    ['外快', 'LedgerView', '工钱账本'],
    ['月账', 'BalanceView', '本月概览'],
    ['愿望', 'WishlistView', '愿望清单'],
    ['设置', 'ParamsView', '恢复默认参数'],
  ];
  for (const [text, chunk, shown] of screens) {
    const before = scripts.length;
    await tab(page, text).click();
    await expect(page.locator('.page-slide').getByText(shown).first()).toBeVisible();
    expect(loadedSince(before)).toContain(chunk);
    expect(loadedSince(before)).not.toContain('index');
  }
  expect(scripts.filter((name) => name === 'legal-texts')).toHaveLength(1);
});
