// The 80 ms tick of the earned figure in a real page: what it writes to the document and what
// the engine has to lay out for it.
import { expect, test, type Page } from '@playwright/test';
import { openHome, WORKDAY } from './fixture';

interface TraceEvent {
  name: string;
  ph: string;
  args?: { endData?: { layoutRoots?: { nodeName: string }[] } };
}

/** Records every change of the document below `selector` while the paused clock runs for `ms`. */
async function mutationsOver(page: Page, selector: string, ms: number): Promise<{ type: string; what: string }[]> {
  await page.evaluate((sel) => {
    const w = window as unknown as { __records: MutationRecord[]; __observer: MutationObserver };
    w.__records = [];
    w.__observer = new MutationObserver((list) => w.__records.push(...list));
    w.__observer.observe(document.querySelector(sel) as Node, { subtree: true, childList: true, attributes: true, characterData: true });
  }, selector);
  await page.clock.runFor(ms);
  return page.evaluate(() => {
    const w = window as unknown as { __records: MutationRecord[]; __observer: MutationObserver };
    w.__records.push(...w.__observer.takeRecords());
    w.__observer.disconnect();
    return w.__records.map((r) => ({
      type: r.type,
      what: r.type === 'attributes' ? `${(r.target as Element).className}@${r.attributeName}` : (r.target.parentElement?.className ?? ''),
    }));
  });
}

test.describe('the ticking figure', () => {
  test('during work the ticks move strips and write the label about once a second', async ({ page }) => {
    await openHome(page, `${WORKDAY}T10:30:00`);
    await expect(page.locator('.status-badge')).toHaveText('上班中');
    const records = await mutationsOver(page, '.earned-odometer', 2000);
    const strips = records.filter((r) => r.type === 'attributes' && r.what.startsWith('odo-digit-col'));
    const others = records.filter((r) => !(r.type === 'attributes' && r.what.startsWith('odo-digit-col')));
    // ¥43.10 an hour is about 0.001 a tick: the last strip rolls at nearly every one of the 25 ticks.
    expect(strips.length).toBeGreaterThanOrEqual(20);
    expect(records.every((r) => r.type !== 'childList' || r.what.includes('sr-text'))).toBe(true);
    expect(others.length).toBeLessThanOrEqual(3);
  });

  test('after work a tick writes nothing and starts no animation', async ({ page }) => {
    await openHome(page, `${WORKDAY}T19:00:00`);
    await expect(page.locator('.status-badge')).toHaveText('下班了');
    await expect(page.locator('.earned-odometer .sr-only')).toHaveText('344.828');
    await page.clock.runFor(1000);
    await page.waitForTimeout(200);
    expect(await mutationsOver(page, '.earned-odometer', 2000)).toEqual([]);
    expect(await page.evaluate(() => document.querySelector('.earned-odometer')?.getAnimations({ subtree: true }).length)).toBe(0);
  });

  test("the label's text is laid out alone, without the page around it", async ({ page }) => {
    // After work nothing else on the page changes, so each write of a label has its frame to
    // itself and the trace shows where that frame's layout starts.
    await openHome(page, `${WORKDAY}T19:00:00`, {}, { running: true });
    await expect(page.locator('.status-badge')).toHaveText('下班了');
    await page.waitForTimeout(300);
    const browser = page.context().browser();
    if (!browser) throw new Error('no browser');
    await browser.startTracing(page, { categories: ['devtools.timeline'] });
    const labels = await page.evaluate(async () => {
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      const texts = [...document.querySelectorAll('.sr-text')];
      for (const text of texts) {
        for (const value of ['1.000', '2.000']) {
          text.textContent = value;
          await frame();
        }
      }
      return texts.length;
    });
    const trace = JSON.parse((await browser.stopTracing()).toString('utf8')) as { traceEvents: TraceEvent[] };
    const roots = trace.traceEvents
      .filter((e) => e.name === 'Layout' && e.args?.endData?.layoutRoots)
      .flatMap((e) => (e.args?.endData?.layoutRoots ?? []).map((root) => root.nodeName));
    // The figure's and the countdown's labels, each written twice.
    expect(labels).toBe(2);
    expect(roots.filter((name) => name.includes('sr-text')).length).toBeGreaterThanOrEqual(3);
    expect(roots.filter((name) => name.includes('#document')).length).toBeLessThanOrEqual(1);
  });
});
