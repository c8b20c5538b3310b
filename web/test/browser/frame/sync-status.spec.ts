import { expect, test } from '@playwright/test';
import { TOKEN_KEY, readStored, seedStorage, serviceSignIn, setClock } from '../harness';

// A deletion of a wish the service does not know: it answers NOT_FOUND, which counts as sent.
const entry = (id: number) => ({ key: `wish-delete:${id}`, revision: Date.now(), payload: { id } });

test('the sync-status line is absent until a send is answered', async ({ page }) => {
  await page.goto('/');
  await expect(page.locator('.tab-bar')).toBeVisible();
  await page.waitForTimeout(300);
  await expect(page.locator('.sync-status')).toHaveCount(0);
});

test('the sync-status line shows the outcome of each send: after sign-in, on online, every 30s', async ({ page }) => {
  const { token, id } = await serviceSignIn();
  const outboxKey = `sync_outbox:${id}`;
  await seedStorage(page, { [outboxKey]: [entry(900001)] }, { [TOKEN_KEY]: token });
  // A Sunday: no automatic work-log sample joins the outbox while the test watches it.
  await setClock(page, '2026-03-08T12:00:00');
  await page.goto('/');

  // The session check's pull sends the queued entry.
  const line = page.locator('main.content > p.sync-status[role="status"]');
  await expect(line).toHaveText('已按最新修改同步');
  await expect(page.locator('main.content > *').first()).toHaveClass(/\bsync-status\b/);
  expect(await readStored(page, outboxKey)).toEqual([]);

  // A failed send keeps the entry and says so; the browser coming online sends again.
  await page.route('**/api/wishes/**', (route) => route.abort());
  await page.evaluate((e) => localStorage.setItem(e.key, JSON.stringify([e.value])), {
    key: outboxKey,
    value: entry(900002),
  });
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  await expect(line).toHaveText('本机修改已保留，等待同步');
  expect(await readStored<unknown[]>(page, outboxKey)).toHaveLength(1);

  // The 30-second timer sends it once the service can be reached.
  await page.unroute('**/api/wishes/**');
  await page.clock.runFor(30_000);
  await expect(line).toHaveText('已按最新修改同步');
  expect(await readStored(page, outboxKey)).toEqual([]);
});
