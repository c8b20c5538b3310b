// The page's texts in the fonts a Linux machine has. With the default fonts (setup installs Noto
// CJK) every Chinese label has its size and is drawn in one of the Linux faces the page names.
// With only the DejaVu fonts (a browser whose fontconfig, beside this file, lists nothing else),
// and with faces whose line metrics put their digits far off the middle of the line, the rolling
// figures settle on whole digits: each strip stands exactly a whole number of cells up, and each
// cell shows one digit and nothing of its neighbours.
import { expect, test as base, type Page } from '@playwright/test';
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { openHome, WORKDAY } from '../clock/fixture';

/** The Chinese faces of Debian the page names before the generic family. */
const LINUX_CJK = ['Noto Sans CJK SC', 'WenQuanYi Micro Hei', 'WenQuanYi Zen Hei'];

/** Waits until the entrance of the cards and every other finite animation has ended. */
async function atRest(page: Page): Promise<void> {
  await page.evaluate(() =>
    Promise.all(document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity).map((a) => a.finished)),
  );
}

base.describe('with the default fonts', () => {
  base('the Chinese labels have their size and are drawn in a Linux face of the font list', async ({ page }) => {
    await openHome(page, `${WORKDAY}T10:30:00`);
    await atRest(page);
    const labels = ['.tab-text', '.stat-label', '.earned-label', '.countdown-label', '.info-label', '.hero-slogan'];
    // Each Chinese character is a full em wide, so a label is at least as wide as its characters.
    const sizes = await page.evaluate((selectors) => {
      return selectors.flatMap((selector) =>
        Array.from(document.querySelectorAll<HTMLElement>(selector)).map((el) => {
          const chinese = (el.textContent ?? '').match(/\p{Script=Han}/gu)?.length ?? 0;
          const range = document.createRange();
          range.selectNodeContents(el);
          return { selector, text: el.textContent, chinese, width: range.getBoundingClientRect().width, em: parseFloat(getComputedStyle(el).fontSize) };
        }),
      );
    }, labels);
    expect(sizes.length).toBeGreaterThan(10);
    for (const s of sizes) {
      expect(s.chinese, `${s.selector} "${s.text}"`).toBeGreaterThan(0);
      expect(s.width, `${s.selector} "${s.text}"`).toBeGreaterThanOrEqual(s.chinese * s.em * 0.95);
    }

    // The faces the engine draws each text in: Chinese, digits and signs alike in one of the
    // Linux faces, never in what the generic family happens to be.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
    for (const selector of [...labels, '.info-value', '.progress-text', '.status-badge']) {
      const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector });
      expect(nodeIds.length, selector).toBeGreaterThan(0);
      for (const nodeId of nodeIds) {
        const { fonts: used } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
        const families = used.map((f) => f.familyName);
        expect(families.length, selector).toBeGreaterThan(0);
        expect(families.filter((family) => !LINUX_CJK.includes(family)), `${selector}: ${families.join(', ')}`).toEqual([]);
      }
    }
  });
});

const CONF = fileURLToPath(new URL('./dejavu-only.conf', import.meta.url));
const CACHE = fileURLToPath(new URL('../../../../test-results/fontconfig-cache/', import.meta.url));

// A browser of its own, started with the DejaVu-only fontconfig (its cache below CACHE).
const test = base.extend({
  launchOptions: [
    async ({ launchOptions }, use) => {
      mkdirSync(CACHE, { recursive: true });
      await use({ ...launchOptions, env: { ...process.env, FONTCONFIG_FILE: CONF, XDG_CACHE_HOME: CACHE } });
    },
    { scope: 'worker' },
  ],
});

/**
 * Faces for the figures: the page's own font list (which finds only DejaVu here), and DejaVu Sans
 * Bold with line metrics that put the baseline far below or far above the middle of a line.
 */
const FACES: { name: string; metrics: string | null }[] = [
  { name: 'the font list, DejaVu only', metrics: null },
  { name: 'a face all ascent', metrics: 'ascent-override: 150%; descent-override: 0%; line-gap-override: 0%;' },
  { name: 'a face mostly descent', metrics: 'ascent-override: 30%; descent-override: 120%; line-gap-override: 0%;' },
];

/** The digits a figure shows, read from its accessible text (1234.567, or 1小时2分5秒 as 01:02:05). */
function digitsOf(label: string): string {
  const time = /^(\d+)小时(\d+)分(\d+)秒$/.exec(label);
  if (time) return time.slice(1).map((part) => part.padStart(2, '0')).join('');
  return label.replace('.', '');
}

interface Cell {
  /** How far the strip is moved up, the height of the cell's window and of the strip's cells. */
  offset: number;
  cell: number;
  pitch: number;
  box: { x: number; y: number; width: number; height: number };
}

/** Every digit cell of both figures (with the figure's accessible text): its strip and its box. */
async function cellsOf(page: Page): Promise<{ figure: string; digits: string; cells: Cell[] }[]> {
  return page.evaluate(() =>
    ['.earned-odometer', '.countdown-odometer'].map((figure) => {
      const host = document.querySelector(figure) as HTMLElement;
      const cells = Array.from(host.querySelectorAll<HTMLElement>('.odo-digit-wrap')).map((wrap) => {
        const strip = wrap.firstElementChild as HTMLElement;
        const w = wrap.getBoundingClientRect();
        const digits = Array.from(strip.children).map((d) => d.getBoundingClientRect().top - strip.getBoundingClientRect().top);
        return {
          offset: w.top - strip.getBoundingClientRect().top,
          cell: w.height,
          pitch: digits[9] / 9,
          box: { x: w.left, y: w.top, width: w.width, height: w.height },
        };
      });
      return { figure, digits: host.querySelector('.sr-only')?.textContent ?? '', cells };
    }),
  );
}

/**
 * The rows of a screenshot of one cell that hold ink (a colour away from the card's background),
 * decoded by the page itself.
 */
async function inkRows(page: Page, png: Buffer): Promise<boolean[]> {
  return page.evaluate(async (data) => {
    const background = (getComputedStyle(document.querySelector('.hero-body') as HTMLElement).backgroundColor.match(/\d+/g) ?? []).map(Number);
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d') as CanvasRenderingContext2D;
    context.drawImage(image, 0, 0);
    const { data: px, width, height } = context.getImageData(0, 0, image.width, image.height);
    const at = (x: number, y: number) => px.slice((y * width + x) * 4, (y * width + x) * 4 + 3);
    const rows: boolean[] = [];
    for (let y = 0; y < height; y++) {
      let ink = false;
      for (let x = 0; x < width && !ink; x++) {
        const c = at(x, y);
        ink = Math.abs(c[0] - background[0]) + Math.abs(c[1] - background[1]) + Math.abs(c[2] - background[2]) > 60;
      }
      rows.push(ink);
    }
    return rows;
  }, png.toString('base64'));
}

test.describe('with only the DejaVu fonts', () => {
  for (const face of FACES) {
    for (const time of ['10:30:00', '19:00:00']) {
      test(`${face.name}, at ${time}: the figures settle on whole digits`, async ({ page }) => {
        await openHome(page, `${WORKDAY}T${time}`);
        if (face.metrics) {
          await page.addStyleTag({
            content: `@font-face { font-family: Skewed; src: local('DejaVu Sans Bold'); font-weight: 700; ${face.metrics} } .odometer { font-family: Skewed; }`,
          });
          expect(await page.evaluate(() => document.fonts.load('700 20px Skewed').then((faces) => faces.map((f) => f.status)))).toEqual(['loaded']);
        }
        await atRest(page);
        for (const { figure, digits, cells } of await cellsOf(page)) {
          const expected = digitsOf(digits);
          expect(cells.length, figure).toBe(expected.length);
          for (const [i, cell] of cells.entries()) {
            const where = `${figure} "${digits}", cell ${i + 1}`;
            expect(Math.abs(cell.pitch - cell.cell), `${where}: the strip's cells are the window's height`).toBeLessThan(0.02);
            expect(Math.abs(cell.offset - Number(expected[i]) * cell.cell), `${where}: the strip stands ${cell.offset} px up, cells of ${cell.cell} px`).toBeLessThan(0.02);
            // The rows wholly inside the cell: blank at both ends, one band of ink between.
            const top = Math.ceil(cell.box.y);
            const bottom = Math.floor(cell.box.y + cell.box.height);
            const rows = await inkRows(page, await page.screenshot({ clip: { x: Math.floor(cell.box.x), y: top, width: Math.ceil(cell.box.width), height: bottom - top } }));
            const bands = rows.map((ink) => (ink ? '#' : '.')).join('').split(/\.+/).filter(Boolean).length;
            expect({ top: rows[0], bottom: rows[rows.length - 1], bands }, `${where}: ${rows.map((ink) => (ink ? '#' : '.')).join('')}`).toEqual({ top: false, bottom: false, bands: 1 });
          }
        }
      });
    }
  }
});
