import { expect, test, type Page } from '@playwright/test';
import { seedStorage, settle, shoot, shootLightAndDark, openLoginDialog } from '../harness';

// Token: [light, dark].
const THEMED: Record<string, [string, string]> = {
  '--brand': ['#c26a3d', '#f59a5b'],
  '--brand-soft': ['#f3e0d2', '#2b1f3a'],
  '--bg': ['#f7f3ec', '#0d1526'],
  '--bg-card': ['#fffdf8', '#16213a'],
  '--bg-elevated': ['#fff', '#1b2945'],
  '--bg-track': ['#ece5d8', '#243556'],
  '--ink': ['#3d3429', '#dbe4f3'],
  '--ink-muted': ['#9a9387', '#7e90b0'],
  '--ink-faint': ['#b5a992', '#546588'],
  '--line': ['#f5f0e6', '#24314c'],
  '--shadow-raised': ['0 2px 6px #3d34290f', '0 2px 7px #0006'],
  '--material-bg': ['#fffdf8b8', '#16213ab8'],
};
const FIXED: Record<string, string> = {
  '--duration-medium': '.35s',
  '--duration-very-slow': '.7s',
  '--ease-bounce': 'cubic-bezier(.34, 1.56, .64, 1)',
  '--distance-large': '50px',
  '--material-blur': 'saturate(180%) blur(20px)',
};

async function tokens(page: Page, names: string[]): Promise<Record<string, string>> {
  return page.evaluate((list) => {
    const style = getComputedStyle(document.documentElement);
    return Object.fromEntries(list.map((n) => [n, style.getPropertyValue(n).trim()]));
  }, names);
}

async function setRootDark(page: Page, on: boolean): Promise<void> {
  await page.evaluate((v) => document.documentElement.classList.toggle('dark', v), on);
}

/** Adds an element built from HTML to the body and returns nothing; tests look it up by id. */
async function inject(page: Page, html: string): Promise<void> {
  await page.evaluate((h) => document.body.insertAdjacentHTML('beforeend', h), html);
}

test.describe('tokens and theme', () => {
  test.beforeEach(async ({ page }) => {
    await page.goto('/');
    await expect(page.locator('.tab-bar')).toBeVisible();
  });

  test('the root class dark switches every colour token and no motion token', async ({ page }) => {
    const names = [...Object.keys(THEMED), ...Object.keys(FIXED)];
    await setRootDark(page, false);
    const light = await tokens(page, names);
    await setRootDark(page, true);
    const dark = await tokens(page, names);
    for (const [name, [l, d]] of Object.entries(THEMED)) {
      expect(light[name], name).toBe(l);
      expect(dark[name], name).toBe(d);
    }
    for (const [name, v] of Object.entries(FIXED)) {
      expect(light[name], name).toBe(v);
      expect(dark[name], name).toBe(v);
    }
    const scheme = await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme);
    expect(scheme).toBe('dark');
  });

  test('a stored dark theme reaches the root and the frame before the first screen', async ({ page }) => {
    await seedStorage(page, { theme_mode: 'dark' });
    await page.reload();
    await expect(page.locator('html')).toHaveClass(/\bdark\b/);
    await expect(page.locator('#app > .app')).toHaveClass(/\bdark\b/);
    await settle(page);
    const body = await page.evaluate(() => {
      const s = getComputedStyle(document.body);
      return { bg: s.backgroundColor, image: s.backgroundImage, attach: s.backgroundAttachment };
    });
    expect(body.bg).toBe('rgb(13, 21, 38)');
    expect(body.image.match(/radial-gradient/g)).toHaveLength(2);
    expect(body.attach).toContain('fixed');
    const barShadow = await page.locator('.tab-bar').evaluate((el) => getComputedStyle(el).boxShadow);
    expect(barShadow).toContain('rgba(0, 0, 0, 0.4)');
  });
});

test.describe('sizes', () => {
  test('the root is 17px, body text 16px, banner text 13px, and they scale with the default size', async ({
    page,
  }) => {
    const measure = () =>
      page.evaluate(() => {
        const px = (el: Element) => parseFloat(getComputedStyle(el).fontSize);
        const banner = document.getElementById('t-banner-text')!;
        return { root: px(document.documentElement), body: px(document.body), banner: px(banner) };
      });
    await page.goto('/');
    await inject(page, '<div class="banner-card"><span class="banner-icon">i</span><span id="t-banner-text" class="banner-text">x</span></div>');
    expect(await measure()).toEqual({ root: 17, body: 16, banner: 13 });

    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Page.setFontSizes', { fontSizes: { standard: 20 } });
    const large = await measure();
    expect(large.root).toBeCloseTo(21.25, 1);
    expect(large.body).toBeCloseTo(20, 1);
    expect(large.banner).toBeCloseTo(16.25, 1);

    await cdp.send('Page.setFontSizes', { fontSizes: { standard: 12 } });
    const small = await measure();
    expect(small.root).toBeCloseTo(12.75, 1);
    expect(small.body).toBe(16);
  });

  test('a page column stays 960px wide and centred in a wide window', async ({ page }) => {
    await page.setViewportSize({ width: 1400, height: 800 });
    await page.goto('/');
    await inject(page, '<div id="t-page" class="page"><section>s</section></div>');
    const box = await page.locator('#t-page').boundingBox();
    expect(box!.width).toBe(960);
    expect(box!.x).toBe((1400 - 960) / 2);
  });
});

test.describe('user preferences', () => {
  test('reduced motion: entrance and flip animations last 0.01ms', async ({ page }) => {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.goto('/');
    await inject(page, '<div class="anim theme-fx"><div id="t-up" class="enter-up-delay-2">a</div><div id="t-card" class="card">c</div></div>');
    const durations = await page.evaluate(() =>
      ['t-up', 't-card'].map((id) => getComputedStyle(document.getElementById(id)!).animationDuration),
    );
    expect(durations).toEqual(['1e-05s', '1e-05s']);
  });

  test('without reduced motion the entrance uses its token duration and delay', async ({ page }) => {
    await page.goto('/');
    await inject(page, '<div class="anim"><div id="t-up" class="enter-up-delay-3">a</div></div>');
    const s = await page.evaluate(() => {
      const st = getComputedStyle(document.getElementById('t-up')!);
      return [st.animationName, st.animationDuration, st.animationDelay, st.animationFillMode];
    });
    expect(s).toEqual(['enter-up', '0.6s', '0.24s', 'both']);
  });

  test('more contrast: muted text takes the full text colour', async ({ page }) => {
    await page.emulateMedia({ contrast: 'more' });
    await page.goto('/');
    await inject(page, '<span id="t-muted" class="muted-text">m</span>');
    const colour = await page.evaluate(() => getComputedStyle(document.getElementById('t-muted')!).color);
    expect(colour).toBe('rgb(61, 52, 41)');
  });

  test('reduced transparency: the sheets are solid and lose their blur', async ({ page }) => {
    await page.goto('/');
    await inject(
      page,
      '<div id="t-cal" class="cal-panel" style="background: var(--material-bg); backdrop-filter: var(--material-blur)">c</div>',
    );
    const read = () =>
      page.evaluate(() => {
        const s = getComputedStyle(document.getElementById('t-cal')!);
        return { bg: s.backgroundColor, blur: s.backdropFilter };
      });
    expect((await read()).blur).not.toBe('none');
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setEmulatedMedia', {
      features: [{ name: 'prefers-reduced-transparency', value: 'reduce' }],
    });
    expect(await read()).toEqual({ bg: 'rgb(255, 255, 255)', blur: 'none' });
  });
});

test('screenshots of the frame in light and dark', async ({ page }) => {
  await page.goto('/');
  await shootLightAndDark(page, 'frame-home');
  await shootLightAndDark(page, 'frame-login', async (p) => {
    await openLoginDialog(p);
  });
  await shootLightAndDark(page, 'frame-privacy', async (p) => {
    await openLoginDialog(p);
    await p.getByRole('button', { name: '隐私说明' }).click();
  });
  await page.reload();
  await page.locator('.tab-item', { hasText: '设置' }).click();
  await settle(page);
  await shoot(page, 'frame-params-tab-dark');
});
