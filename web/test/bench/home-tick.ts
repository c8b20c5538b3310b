// The home screen's 80 ms earnings tick in Chromium: main-thread time per tick (the interval's
// callback plus the DOM updates it causes) and the DOM mutations per tick, over 30 seconds at a
// fixed working time. Run after `npm run build`:
//   node --import tsx web/test/bench/home-tick.ts
// It starts its own `vite preview` of web/dist and prints its figures; nothing is asserted.
import { spawn, type ChildProcess } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { chromium, type Page } from 'playwright-core';
import { DEFAULT_PARAMS } from '../../src/engine';

const ROOT = fileURLToPath(new URL('../../..', import.meta.url));
const PORT = 4393;
const SECONDS = Number(process.env.BENCH_SECONDS ?? 30);
const START = '2026-03-09T10:30:00+08:00';

const SETTINGS = { ...DEFAULT_PARAMS, monthlySalary: 7500 };

interface Sample {
  ms: number;
  mutations: number;
}

async function waitForServer(url: string): Promise<void> {
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(url)).ok) return;
    } catch {
      // not up yet
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`preview server did not start at ${url}`);
}

function stats(values: number[]): { median: number; p95: number; mean: number; max: number } {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = sorted.reduce((a, b) => a + b, 0) / Math.max(1, sorted.length);
  return { median: at(0.5), p95: at(0.95), mean, max: sorted[sorted.length - 1] ?? 0 };
}

/**
 * Adds a page script from a function. Sent as text with a stand-in for the name helper that the
 * TypeScript loader may put into the function's body, which the page does not have.
 */
async function addInitScript(page: Page, fn: (arg: unknown) => void, arg: unknown): Promise<void> {
  await page.addInitScript({ content: `var __name = (f) => f; (${fn.toString()})(${JSON.stringify(arg)});` });
}

async function main(): Promise<void> {
  const server: ChildProcess = spawn(
    'npx',
    ['vite', 'preview', '--config', 'web/vite.config.ts', '--port', String(PORT), '--strictPort'],
    { cwd: ROOT, stdio: 'ignore', detached: true },
  );
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  try {
    await waitForServer(`http://127.0.0.1:${PORT}/`);
    const context = await browser.newContext({
      viewport: { width: 420, height: 780 },
      locale: 'zh-CN',
      timezoneId: 'Asia/Shanghai',
    });
    const page = await context.newPage();
    await addInitScript(
      page,
      (arg: unknown) => {
        const { settings, start } = arg as { settings: unknown; start: number };
        localStorage.setItem('salary_params', JSON.stringify(settings));
        localStorage.setItem('theme_mode', JSON.stringify('light'));

        // The wall clock starts at the fixed working time and runs on in real time; timers and
        // performance.now stay real so that the measurement is.
        const RealDate = Date;
        const offset = start - RealDate.now();
        class ShiftedDate extends RealDate {
          constructor(...args: unknown[]) {
            if (args.length === 0) super(RealDate.now() + offset);
            else super(...(args as [number]));
          }
          static override now(): number {
            return RealDate.now() + offset;
          }
        }
        (window as unknown as { Date: DateConstructor }).Date = ShiftedDate as DateConstructor;

        // Every run of an 80 ms interval is timed up to the end of the microtasks it queued (the
        // screen's DOM updates); the mutations delivered before the next task are its own.
        const bench = { tick: [] as { ms: number; mutations: number }[], other: 0 };
        (window as unknown as { __bench: typeof bench }).__bench = bench;
        let open = false;
        let tickMutations = 0;
        let observer: MutationObserver | null = null;
        document.addEventListener('readystatechange', () => {
          if (observer) return;
          observer = new MutationObserver((records) => {
            if (open) tickMutations += records.length;
            else bench.other += records.length;
          });
          observer.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
        });
        const original = window.setInterval.bind(window);
        window.setInterval = ((fn: TimerHandler, period?: number, ...rest: unknown[]) => {
          if (typeof fn !== 'function' || period !== 80) return original(fn, period, ...rest);
          const timed = (...args: unknown[]): void => {
            if (observer) bench.other += observer.takeRecords().length;
            open = true;
            tickMutations = 0;
            const t0 = performance.now();
            let ms = 0;
            (fn as (...a: unknown[]) => void)(...args);
            queueMicrotask(() =>
              queueMicrotask(() => {
                ms = performance.now() - t0;
              }),
            );
            setTimeout(() => {
              if (observer) tickMutations += observer.takeRecords().length;
              open = false;
              bench.tick.push({ ms, mutations: tickMutations });
            }, 0);
          };
          return original(timed, period);
        }) as typeof window.setInterval;
      },
      { settings: SETTINGS, start: Date.parse(START) },
    );

    await page.goto(`http://127.0.0.1:${PORT}/`);
    await page.locator('.earned-odometer').waitFor();
    await page.waitForTimeout(1000);
    await page.evaluate(() => {
      const w = window as unknown as { __bench: { tick: unknown[]; other: number } };
      w.__bench.tick = [];
      w.__bench.other = 0;
    });
    await page.waitForTimeout(SECONDS * 1000);
    const result = await page.evaluate(() => (window as unknown as { __bench: { tick: Sample[]; other: number } }).__bench);
    const figure = await page.locator('.earned-odometer .sr-only').textContent();

    const time = stats(result.tick.map((s) => s.ms));
    const mutations = stats(result.tick.map((s) => s.mutations));
    const fmt = (n: number) => n.toFixed(3);
    console.log(`home-tick: ${result.tick.length} ticks of 80 ms over ${SECONDS} s at ${START} (figure now ¥${figure})`);
    console.log(`  main-thread time per tick: median ${fmt(time.median)} ms, p95 ${fmt(time.p95)} ms, max ${fmt(time.max)} ms`);
    console.log(
      `  DOM mutations per tick: median ${mutations.median}, p95 ${mutations.p95}, mean ${mutations.mean.toFixed(2)}, max ${mutations.max}`,
    );
    console.log(`  DOM mutations outside the tick (one-second refresh and the rest): ${result.other}`);
  } finally {
    await browser.close();
    if (server.pid) process.kill(-server.pid, 'SIGTERM');
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
