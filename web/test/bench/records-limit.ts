// The ledger and the wish list with many records, in Chromium: the ledger's first draw (tab
// click to the first frame painted with the list) and an add (click on "添加" to the frame painted
// with the new record), with 3,000 and with 9,999 extra-income records (the add makes the
// 10,000th, the most the settings may hold), alternated within each round; and the same two
// figures for a wish list of 1,000 wishes. The add is measured with the list scrolled to its end,
// where the add form is. Run after `npm run build`:
//   node --import tsx web/test/bench/records-limit.ts [rounds]
// It starts its own `vite preview` of web/dist (or of BENCH_DIST) on a free port and prints medians and ranges of the
// rounds; nothing is asserted.
import { spawn, type ChildProcess } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type Page } from 'playwright-core';
import { DEFAULT_PARAMS, type ExtraIncomeItem } from '../../src/engine';
import { freeLoopbackPort } from '../free-port';

const ROOT = fileURLToPath(new URL('../../..', import.meta.url));
const ROUNDS = Number(process.argv[2] ?? process.env.BENCH_ROUNDS ?? 7);
// BENCH_DIST=<dir>: another build to measure than web/dist.
const DIST = process.env.BENCH_DIST ?? null;
const SIZES = [3_000, 9_999];
const WISHES = 1_000;
const GOALS = { draw: 300, add: 50 };

async function waitForServer(url: string): Promise<void> {
  for (let i = 0; i < 150; i++) {
    try {
      if ((await fetch(url)).ok) return;
    } catch {
      // not up yet
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`preview server did not start at ${url}`);
}

/** Records spread over ten years, a few on each date, with notes of varied length. */
function extraIncome(count: number): ExtraIncomeItem[] {
  const items: ExtraIncomeItem[] = [];
  const start = Date.UTC(2016, 0, 1);
  for (let i = 0; i < count; i++) {
    const date = new Date(start + Math.floor((i * 3650) / count) * 86_400_000).toISOString().slice(0, 10);
    items.push({ id: String(1_600_000_000_000 + i), amount: 50 + (i % 997), note: `提成 ${i} ${'备注'.repeat(i % 7)}`, date });
  }
  return items;
}

function wishes(count: number): unknown[] {
  return Array.from({ length: count }, (_, i) => ({ id: String(1_600_000_000_000 + i), name: `愿望 ${i}`, price: 100 + i, done: i % 3 === 0 }));
}

/**
 * CPU time, in milliseconds, that the browser's whole process tree has run so far: the sum of
 * every thread's run time (/proc/<pid>/task/<tid>/schedstat). On a loaded machine the wall time
 * of an action also holds the time spent waiting for a core; this figure does not.
 */
function treeCpuMs(root: number): number {
  const parents = new Map<number, number>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const inTree = (pid: number): boolean => {
    for (let p = pid, hops = 0; p > 1 && hops < 20; p = parents.get(p) ?? 0, hops++) if (p === root) return true;
    return false;
  };
  let ns = 0;
  for (const pid of parents.keys()) {
    if (!inTree(pid)) continue;
    try {
      for (const tid of readdirSync(`/proc/${pid}/task`)) ns += Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
    } catch {
      // gone meanwhile
    }
  }
  return ns / 1e6;
}

let browserPid = 0;

/** The Chromium that Playwright started as a child of this process. */
function chromiumChild(): number {
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === process.pid && readFileSync(`/proc/${name}/cmdline`, 'utf8').includes('chromium')) return Number(name);
    } catch {
      // gone meanwhile
    }
  }
  throw new Error('no Chromium child process found');
}

/** Runs an action and gives its wall time (as the action measures it) and the browser's CPU time. */
async function withCpu(action: () => Promise<number>): Promise<{ ms: number; cpu: number }> {
  const before = treeCpuMs(browserPid);
  const ms = await action();
  return { ms, cpu: treeCpuMs(browserPid) - before };
}

/** Resolves after the next frame that follows the current task has been painted. */
const AFTER_PAINT = `() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))`;

async function openPage(browser: Browser, port: number, seed: Record<string, unknown>): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 420, height: 780 }, locale: 'zh-CN', timezoneId: 'Asia/Shanghai' });
  await context.addInitScript({
    content: `(() => { const seed = ${JSON.stringify(seed)}; for (const [k, v] of Object.entries(seed)) localStorage.setItem(k, JSON.stringify(v));
      window.alert = () => {}; window.confirm = () => true; window.__afterPaint = ${AFTER_PAINT}; })();`,
  });
  const page = await context.newPage();
  await page.goto(`http://127.0.0.1:${port}/`);
  await page.locator('.hero-card').waitFor();
  await page.waitForTimeout(300);
  return page;
}

/** Milliseconds from a click on the tab to the painted frame that shows the list's first card. */
async function measureDraw(page: Page, tabText: string, card: string): Promise<{ ms: number; cpu: number }> {
  return withCpu(() => page.evaluate(
    async ({ tabText, card }) => {
      const w = window as unknown as { __afterPaint: () => Promise<void> };
      const tab = [...document.querySelectorAll<HTMLButtonElement>('.tab-item')].find((b) => b.textContent?.includes(tabText));
      const t0 = performance.now();
      tab!.click();
      for (;;) {
        await new Promise((r) => requestAnimationFrame(r));
        if (document.querySelector(card)) break;
      }
      await w.__afterPaint();
      return performance.now() - t0;
    },
    { tabText, card },
  ));
}

/** Milliseconds from a click on "添加" to the painted frame after the add. */
async function measureAdd(page: Page, fields: string[], count: () => Promise<number>): Promise<{ ms: number; cpu: number; added: boolean }> {
  await page.locator('.add-button').click();
  const inputs = page.locator('.add-form .form-input');
  for (const [i, value] of fields.entries()) await inputs.nth(i).fill(value);
  const before = await count();
  const { ms, cpu } = await withCpu(() => page.evaluate(async () => {
    const w = window as unknown as { __afterPaint: () => Promise<void> };
    const confirm = document.querySelector<HTMLButtonElement>('.confirm-button');
    const t0 = performance.now();
    confirm!.click();
    await w.__afterPaint();
    return performance.now() - t0;
  }));
  return { ms, cpu, added: (await count()) === before + 1 };
}

function summary(values: number[]): string {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)] ?? Number.NaN;
  return `median ${median.toFixed(1)} ms (range ${sorted[0]?.toFixed(1)} to ${sorted[sorted.length - 1]?.toFixed(1)})`;
}

const medianOf = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? Number.NaN;

async function main(): Promise<void> {
  const port = await freeLoopbackPort();
  const server: ChildProcess = spawn(
    'npx',
    ['vite', 'preview', '--config', 'web/vite.config.ts', '--port', String(port), '--strictPort', ...(DIST ? ['--outDir', DIST] : [])],
    { cwd: ROOT, stdio: 'ignore', detached: true },
  );
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  browserPid = chromiumChild();
  const figures: Record<string, { ms: number[]; cpu: number[] }> = {};
  const push = (key: string, value: { ms: number; cpu?: number }) => {
    const entry = (figures[key] ??= { ms: [], cpu: [] });
    entry.ms.push(value.ms);
    if (value.cpu !== undefined) entry.cpu.push(value.cpu);
  };
  let lost = 0;
  try {
    await waitForServer(`http://127.0.0.1:${port}/`);
    for (let round = 0; round < ROUNDS; round++) {
      // Alternate the order of the sizes from round to round.
      const sizes = round % 2 === 0 ? SIZES : [...SIZES].reverse();
      for (const size of sizes) {
        const page = await openPage(browser, port, { salary_params: { ...DEFAULT_PARAMS, monthlySalary: 9000, extraIncome: extraIncome(size) } });
        push(`ledger first draw, ${size} records`, await measureDraw(page, '外快', '.list .record'));
        const records = async () =>
          page.evaluate(() => (JSON.parse(localStorage.getItem('salary_params') ?? '{}') as { extraIncome?: unknown[] }).extraIncome?.length ?? 0);
        const add = await measureAdd(page, ['88.5', '本月提成'], records);
        if (!add.added) lost++;
        push(`ledger add, ${size} records`, add);
        await page.context().close();
      }
      const page = await openPage(browser, port, { salary_params: { ...DEFAULT_PARAMS, monthlySalary: 9000 }, wishlist: wishes(WISHES) });
      push(`wish list first draw, ${WISHES} wishes`, await measureDraw(page, '愿望', '.list .wish'));
      const stored = async () => page.evaluate(() => (JSON.parse(localStorage.getItem('wishlist') ?? '[]') as unknown[]).length);
      const add = await measureAdd(page, ['新手机', '1999'], stored);
      if (!add.added) lost++;
      push(`wish list add, ${WISHES} wishes`, add);
      await page.context().close();
    }
    const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
    console.log(`records-limit: Chromium, ${ROUNDS} rounds, sizes alternated within each round (load average ${load})`);
    console.log('  wall: time of the action itself; cpu: run time of the whole browser process tree meanwhile');
    for (const [name, { ms, cpu }] of Object.entries(figures)) {
      const goal = /^ledger (first draw|add), 9999/.test(name) ? (name.includes('draw') ? GOALS.draw : GOALS.add) : undefined;
      const verdict = (values: number[]) => (goal === undefined ? '' : `, goal <= ${goal} ms ${medianOf(values) <= goal ? 'met' : 'NOT MET'}`);
      console.log(`  ${name}`);
      console.log(`    wall ${summary(ms)}${verdict(ms)}`);
      if (cpu.length > 0) console.log(`    cpu  ${summary(cpu)}${verdict(cpu)}`);
    }
    if (lost > 0) console.log(`  WARNING: ${lost} adds did not store exactly one new record`);
  } finally {
    await browser.close();
    if (server.pid) process.kill(-server.pid, 'SIGTERM');
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
