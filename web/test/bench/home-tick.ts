// The home screen's 80 ms earnings tick: the renderer's whole main-thread time per tick (script,
// style, layout, paint and the frames it causes), tick on against tick off in the same page, in
// Chromium and in WebKitGTK (MiniBrowser); then the idle CPU of each browser's whole process
// tree on the home screen with the clock ticking. Needs an X display (`make bench-home` runs it
// under xvfb-run) and a built web/dist:
//   node --import tsx web/test/bench/home-tick.ts [--dist DIR] [--base-dist DIR]
// With --base-dist the idle figures of both builds are taken alternately, so that a change can
// be compared within one run. Environment: BENCH_RUNS (7), BENCH_WINDOW_S (5), BENCH_IDLE_RUNS
// (3, 0 to skip), BENCH_IDLE_S (60). It prints its figures; nothing is asserted.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type CDPSession, type Page } from 'playwright-core';
import { DEFAULT_PARAMS } from '../../src/engine';
import { childrenOf, comm, descendantsNamed, processCpuSeconds, treeCpuSeconds } from '../../../tools/bench/proc.mjs';

const ROOT = fileURLToPath(new URL('../../..', import.meta.url));
const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const WINDOW_S = Number(process.env.BENCH_WINDOW_S ?? 5);
const IDLE_RUNS = Number(process.env.BENCH_IDLE_RUNS ?? 3);
const IDLE_S = Number(process.env.BENCH_IDLE_S ?? 60);
const TZ = 'Asia/Shanghai';

function argValue(name: string): string | null {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : null;
}

const DIST = resolve(ROOT, argValue('--dist') ?? 'web/dist');
const BASE_DIST = argValue('--base-dist') ? resolve(ROOT, argValue('--base-dist') as string) : null;

/** Times of day on a Monday working day (09:00 to 18:00): digits that roll, and digits at rest. */
const SCENARIOS = {
  working: { start: '2026-03-09T10:30:00+08:00', what: 'during work (the figure rises every tick)' },
  after: { start: '2026-03-09T19:00:00+08:00', what: 'after work (the figure stands still)' },
} as const;
type Scenario = keyof typeof SCENARIOS;

const SETTINGS = { ...DEFAULT_PARAMS, monthlySalary: 7500 };

// ---------------------------------------------------------------------------------------------
// The page side: a classic script put in front of the app's own. It stores the settings, moves
// the wall clock to the scenario's time (timers and performance.now stay real), and lets the
// bench switch the 80 ms interval's callback off and on and count its runs.

function pageScript(scenario: Scenario): string {
  const config = { settings: SETTINGS, start: Date.parse(SCENARIOS[scenario].start) };
  return `(function (config) {
  localStorage.setItem('salary_params', JSON.stringify(config.settings));
  localStorage.setItem('theme_mode', JSON.stringify('light'));
  var RealDate = Date;
  var offset = config.start - RealDate.now();
  class ShiftedDate extends RealDate {
    constructor(...args) { if (args.length === 0) super(RealDate.now() + offset); else super(...args); }
    static now() { return RealDate.now() + offset; }
  }
  window.Date = ShiftedDate;
  var bench = { on: true, ticks: 0 };
  window.__bench = bench;
  var original = window.setInterval.bind(window);
  window.setInterval = function (fn, period) {
    var rest = Array.prototype.slice.call(arguments, 2);
    if (typeof fn !== 'function' || period !== 80) return original.apply(window, arguments);
    return original(function () {
      if (!bench.on) return;
      bench.ticks++;
      fn.apply(this, arguments);
    }, period, ...rest);
  };
})(${JSON.stringify(config)});`;
}

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.webp': 'image/webp',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
};

/** Serves a built front end, with the bench's page script in front of the app's scripts. */
function serve(dist: string): Promise<{ server: Server; origin: string }> {
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://localhost');
    if (url.pathname === '/__bench.js') {
      const scenario = (url.searchParams.get('s') ?? 'working') as Scenario;
      res.writeHead(200, { 'content-type': TYPES['.js'], 'cache-control': 'no-store' });
      res.end(pageScript(scenario));
      return;
    }
    let path = normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, '');
    if (path === '/' || !extname(path)) path = '/index.html';
    const file = join(dist, path);
    if (!file.startsWith(dist) || !existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    let body: Buffer | string = readFileSync(file);
    if (path === '/index.html') {
      const scenario = url.searchParams.get('s') ?? 'working';
      body = body.toString('utf8').replace('<head>', `<head><script src="/__bench.js?s=${scenario}"></script>`);
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(body);
  });
  return new Promise((ok) =>
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      ok({ server, origin: `http://127.0.0.1:${port}` });
    }),
  );
}

// ---------------------------------------------------------------------------------------------
// Figures.

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

interface Range {
  median: number;
  min: number;
  max: number;
}

function range(values: number[]): Range {
  const s = [...values].sort((a, b) => a - b);
  const mid = s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
  return { median: mid, min: s[0], max: s[s.length - 1] };
}

const fmt = (r: Range, digits = 2) => `median ${r.median.toFixed(digits)} (range ${r.min.toFixed(digits)} to ${r.max.toFixed(digits)})`;

function cpuBetween(before: Map<number, number>, after: Map<number, number>): number {
  let total = 0;
  for (const [pid, seconds] of after) total += seconds - (before.get(pid) ?? 0);
  return total;
}

/** On-CPU time of one thread in seconds (scheduler statistics, nanoseconds). */
function threadCpu(pid: number, tid: number): number {
  const [ns] = readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ');
  return Number(ns) / 1e9;
}

/**
 * One engine driven by the bench: load a scenario, switch the tick, read the tick count, and
 * read the renderer main thread's CPU time (seconds) with the pieces it is made of, if known.
 */
interface Engine {
  name: string;
  open(url: string): Promise<void>;
  setTick(on: boolean): Promise<number>;
  mainThread(): Promise<Record<string, number>>;
  tree(): number;
  close(): Promise<void>;
}

async function chromiumEngine(): Promise<Engine> {
  const browser: Browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: false,
    args: ['--no-sandbox', '--no-first-run', '--disable-background-networking', '--window-size=420,780'],
  });
  const context = await browser.newContext({ viewport: { width: 420, height: 780 }, locale: 'zh-CN', timezoneId: TZ });
  const page: Page = await context.newPage();
  const cdp: CDPSession = await context.newCDPSession(page);
  await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
  // The browser process is the bench's own child; renderers and the rest hang below it.
  const rootPid = childrenOf(process.pid).find((pid) => comm(pid).startsWith('chromium')) ?? 0;
  return {
    name: 'Chromium',
    async open(url) {
      await page.goto(url);
      await page.locator('.earned-odometer').waitFor();
    },
    async setTick(on) {
      return page.evaluate((v) => {
        const b = (window as unknown as { __bench: { on: boolean; ticks: number } }).__bench;
        b.on = v;
        return b.ticks;
      }, on);
    },
    async mainThread() {
      const { metrics } = (await cdp.send('Performance.getMetrics')) as { metrics: { name: string; value: number }[] };
      const get = (n: string) => metrics.find((m) => m.name === n)?.value ?? 0;
      return {
        total: get('TaskDuration'),
        script: get('ScriptDuration'),
        style: get('RecalcStyleDuration'),
        layout: get('LayoutDuration'),
      };
    },
    tree: () => rootPid,
    close: () => browser.close(),
  };
}

async function webkitEngine(extraEnv: Record<string, string> = {}, label = ''): Promise<Engine> {
  const port = 4700 + Math.floor(Math.random() * 800);
  const driver: ChildProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    stdio: 'ignore',
    env: { ...process.env, TZ, LANG: 'zh_CN.UTF-8', ...extraEnv },
  });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method: string, path: string, body?: unknown): Promise<unknown> => {
    const res = await fetch(base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = (await res.json()) as { value: unknown };
    if (!res.ok) throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  };
  for (let i = 0; ; i++) {
    try {
      await fetch(base + '/status');
      break;
    } catch {
      if (i > 50) throw new Error('WebKitWebDriver did not start');
      await sleep(100);
    }
  }
  const session = (await call('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { args: ['--automation', '--geometry=420x780'] } } },
  })) as { sessionId: string };
  const sid = session.sessionId;
  const script = (body: string, args: unknown[] = []) => call('POST', `/session/${sid}/execute/sync`, { script: body, args });
  const browserPids = descendantsNamed(driver.pid ?? 0, 'MiniBrowser');
  const browserPid = browserPids[0] ?? 0;
  const webProcess = (): number => {
    const pids = descendantsNamed(browserPid, 'WebKitWebProces');
    // The page's process is the busiest one.
    return pids.sort((a, b) => processCpuSeconds(b) - processCpuSeconds(a))[0] ?? 0;
  };
  let pid = 0;
  return {
    name: `WebKitGTK (MiniBrowser${label})`,
    async open(url) {
      await call('POST', `/session/${sid}/url`, { url });
      for (let i = 0; i < 100; i++) {
        if (await script('return !!document.querySelector(".earned-odometer .odometer")')) break;
        await sleep(100);
      }
      pid = webProcess();
    },
    async setTick(on) {
      return (await script('window.__bench.on = arguments[0]; return window.__bench.ticks;', [on])) as number;
    },
    async mainThread() {
      return { total: threadCpu(pid, pid), process: processCpuSeconds(pid) };
    },
    tree: () => browserPid,
    async close() {
      await call('DELETE', `/session/${sid}`).catch(() => undefined);
      driver.kill('SIGTERM');
    },
  };
}

// ---------------------------------------------------------------------------------------------
// The measurements.

/**
 * Main-thread time per tick: a window with the tick on and one with it off, in alternating
 * order, in the same page; the off window's rate is taken from the on window's time.
 */
async function tickCost(engine: Engine, origin: string, scenario: Scenario): Promise<Record<string, number[]>> {
  await engine.open(`${origin}/?s=${scenario}`);
  await sleep(1500);
  const perTick: Record<string, number[]> = {};
  for (let run = 0; run < RUNS; run++) {
    const order = run % 2 === 0 ? [true, false] : [false, true];
    const spent: Record<string, Record<string, number>> = {};
    let ticks = 0;
    for (const on of order) {
      await engine.setTick(on);
      await sleep(300); // let the last transition of the other window end
      const t0 = performance.now();
      const ticks0 = await engine.setTick(on);
      const m0 = await engine.mainThread();
      await sleep(WINDOW_S * 1000);
      const m1 = await engine.mainThread();
      const ticks1 = await engine.setTick(on);
      const seconds = (performance.now() - t0) / 1000;
      if (on) ticks = ticks1 - ticks0;
      spent[on ? 'on' : 'off'] = Object.fromEntries(Object.keys(m1).map((k) => [k, (m1[k] - m0[k]) / seconds]));
    }
    for (const key of Object.keys(spent.on)) {
      // ms of main-thread time per second, on minus off, spread over the ticks of one second
      const extra = (spent.on[key] - spent.off[key]) * 1000;
      (perTick[key] ??= []).push(extra / (ticks / WINDOW_S));
    }
  }
  await engine.setTick(true);
  return perTick;
}

async function idleCpu(engine: Engine, origin: string): Promise<number> {
  await engine.open(`${origin}/?s=working`);
  await engine.setTick(true);
  await sleep(3000);
  const root = engine.tree();
  const before = treeCpuSeconds(root);
  const t0 = performance.now();
  await sleep(IDLE_S * 1000);
  const seconds = (performance.now() - t0) / 1000;
  return (cpuBetween(before, treeCpuSeconds(root)) / seconds) * 100;
}

async function main(): Promise<void> {
  if (!existsSync(join(DIST, 'index.html'))) throw new Error(`no build in ${DIST}; run npm run build first`);
  const current = await serve(DIST);
  const baseline = BASE_DIST ? await serve(BASE_DIST) : null;
  const makers: [string, () => Promise<Engine>][] = [
    ['chromium', chromiumEngine],
    ['webkit', () => webkitEngine()],
  ];
  // The same page in WebKitGTK without accelerated compositing, as on a machine where the
  // shell turns it off: every frame of a roll is then painted on the main thread.
  const tickMakers: [string, () => Promise<Engine>][] = [
    ...makers,
    ['webkit-no-compositing', () => webkitEngine({ WEBKIT_DISABLE_COMPOSITING_MODE: '1' }, ', compositing off')],
  ];
  try {
    console.log(`home-tick: ${RUNS} runs of ${WINDOW_S} s with the tick on and ${WINDOW_S} s off, per engine and time of day`);
    console.log('  figure: ms of renderer main-thread CPU per 80 ms tick (tick on minus tick off); goal at most 2 ms');
    for (const [, make] of tickMakers) {
      const engine = await make();
      try {
        for (const scenario of Object.keys(SCENARIOS) as Scenario[]) {
          const perTick = await tickCost(engine, current.origin, scenario);
          console.log(`  ${engine.name}, ${SCENARIOS[scenario].what}:`);
          for (const [key, values] of Object.entries(perTick)) {
            const what = key === 'total' ? 'main thread, whole' : key === 'process' ? 'web process, all threads' : key;
            console.log(`    ${what.padEnd(26)} ${fmt(range(values), 3)} ms/tick`);
          }
        }
      } finally {
        await engine.close();
      }
    }

    if (IDLE_RUNS > 0) {
      const builds = baseline ? [['before', baseline.origin], ['after', current.origin]] : [['this build', current.origin]];
      console.log(`idle CPU, home screen during work, whole browser process tree, ${IDLE_S} s, ${IDLE_RUNS} runs alternated:`);
      const figures = new Map<string, number[]>();
      for (let run = 0; run < IDLE_RUNS; run++) {
        for (const [, make] of run % 2 === 0 ? makers : [...makers].reverse()) {
          for (const [label, origin] of run % 2 === 0 ? builds : [...builds].reverse()) {
            const engine = await make();
            try {
              const key = `${engine.name}|${label}`;
              if (!figures.has(key)) figures.set(key, []);
              figures.get(key)?.push(await idleCpu(engine, origin));
            } finally {
              await engine.close();
            }
          }
        }
      }
      for (const [key, values] of figures) {
        const [name, label] = key.split('|');
        console.log(`  ${name.padEnd(24)} ${label.padEnd(10)} ${fmt(range(values), 1)} % of one core`);
      }
    }
  } finally {
    current.server.close();
    baseline?.server.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
