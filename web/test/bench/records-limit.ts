// The ledger and the wish list with many records, in Chromium: the ledger's first draw (tab
// click to the first frame painted with the list) and an add (click on "添加" to the frame painted
// with the new record), with 3,000 and with 9,999 extra-income records (the add makes the
// 10,000th, the most the settings may hold), alternated within each round; and the same two
// figures for a wish list of 1,000 wishes. The add is measured with the list scrolled to its end,
// where the add form is. The ledger add is measured signed out and, at both sizes, signed in
// too: once with the service unreachable (the change stays in the account's outbox, which is
// checked to hold it) and once with the development service answering (the add is checked to
// have reached it, and the outbox to be empty, before the next page opens). Run after
// `npm run build`:
//   node --import tsx web/test/bench/records-limit.ts [rounds]
// It starts its own `vite preview` of web/dist (or of BENCH_DIST) on a free port and prints medians and ranges of the
// rounds; nothing is asserted. BENCH_BASE_DIST=<dir> serves that build too and measures it in
// every round beside this one, the two taking turns at going first; each figure is then printed
// for both. The pages talk to the service origin the builds were made with (config/build.json).
// When nothing listens there, the unreachable mode meets a closed port and the reachable mode
// starts the development service on it for its part of each round; when something else holds
// the port, the pages' requests to it are refused or forwarded to a service of the bench's own
// through Playwright's routing, and the output says so.
import { spawn, type ChildProcess } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { connect } from 'node:net';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { DEFAULT_PARAMS, type ExtraIncomeItem } from '../../src/engine';
import { freeLoopbackPort } from '../free-port';

const ROOT = fileURLToPath(new URL('../../..', import.meta.url));
const ROUNDS = Number(process.argv[2] ?? process.env.BENCH_ROUNDS ?? 7);
// BENCH_DIST=<dir>: another build to measure than web/dist.
const DIST = resolve(ROOT, process.env.BENCH_DIST ?? 'web/dist');
// BENCH_BASE_DIST=<dir>: a build to measure beside it, in the same rounds.
const BASE_DIST = process.env.BENCH_BASE_DIST ? resolve(ROOT, process.env.BENCH_BASE_DIST) : null;
const SIZES = [3_000, 9_999];
const WISHES = 1_000;
const GOALS = { draw: 300, add: 50, addRatio: 1.5 };
const SERVICE_ORIGIN = (JSON.parse(readFileSync(join(ROOT, 'config/build.json'), 'utf8')) as { serviceOrigin: string }).serviceOrigin.replace(/\/+$/, '');
const SERVICE_PORT = Number(new URL(SERVICE_ORIGIN).port || 80);
// The stored keys of a signed-in device (web/src/store/local-store.ts, web/src/sync).
const OWNER_KEY = 'data_owner_uid';
const TOKEN_KEY = 'veltrim_token';
const outboxKey = (account: string) => `sync_outbox:${account}`;

async function waitForServer(url: string): Promise<void> {
  for (let i = 0; i < 150; i++) {
    try {
      if ((await fetch(url)).ok) return;
    } catch {
      // not up yet
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`server did not start at ${url}`);
}

/** True when something accepts connections on the loopback port. */
function listening(port: number): Promise<boolean> {
  return new Promise((done) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      done(true);
    });
    socket.once('error', () => done(false));
  });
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

/**
 * What the device holds besides its records, and how its add is followed: signed out (nothing
 * more), or an account that owns the device's data, with the service unreachable or answering.
 */
interface Session {
  /** Stored exactly so: the data owner (as JSON, as the page writes it) and the bearer token (bare text). */
  texts: Record<string, string>;
  /** Decides, on the page's new context, where its requests to the service origin go; absent, they go to the origin itself. */
  route?: (context: BrowserContext) => Promise<unknown>;
  /** Started before the page loads; the page counts as ready once it resolves. */
  ready?: (page: Page) => Promise<unknown>;
  /**
   * Readies the shown ledger for the add, outside the measured part, and gives the check that
   * tells afterwards whether the change of the settings went where this session sends it.
   */
  prepareAdd?: (page: Page) => Promise<(count: number) => Promise<boolean>>;
}

const SIGNED_OUT: Session = { texts: {} };

async function openPage(browser: Browser, port: number, values: Record<string, unknown>, session: Session = SIGNED_OUT): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 420, height: 780 }, locale: 'zh-CN', timezoneId: 'Asia/Shanghai' });
  await session.route?.(context);
  const texts = { ...Object.fromEntries(Object.entries(values).map(([key, value]) => [key, JSON.stringify(value)])), ...session.texts };
  await context.addInitScript({
    content: `(() => { const texts = ${JSON.stringify(texts)}; for (const [k, t] of Object.entries(texts)) localStorage.setItem(k, t);
      window.alert = () => {}; window.confirm = () => true; window.__afterPaint = ${AFTER_PAINT}; })();`,
  });
  const page = await context.newPage();
  const ready = session.ready?.(page) ?? Promise.resolve();
  ready.catch(() => {}); // awaited below, once the page is up
  await page.goto(`http://127.0.0.1:${port}/`);
  await page.locator('.hero-card').waitFor();
  await ready;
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

// --- The development service, for the signed-in pages that reach it ------------------------

interface DevService {
  origin: string;
  stop(): Promise<void>;
}

/** Starts the development service with its test routes (which give the SMS codes) on the port. */
async function startDevService(port: number): Promise<DevService> {
  const child = spawn(process.execPath, ['--import', 'tsx', 'tools/dev-service/src/main.ts', '--port', String(port), '--test'], {
    cwd: ROOT,
    stdio: 'ignore',
  });
  const exited = new Promise<void>((done) => child.once('exit', () => done()));
  const origin = `http://127.0.0.1:${port}`;
  const died = exited.then(() => {
    throw new Error(`the development service on port ${port} exited`);
  });
  died.catch(() => {}); // an exit after the stop below is no failure
  try {
    await Promise.race([waitForServer(`${origin}/__test/health`), died]);
  } catch (error) {
    child.kill('SIGTERM');
    throw error;
  }
  return {
    origin,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
    },
  };
}

/** One request to the service, from here rather than from a page: its JSON answer. */
async function serviceCall(origin: string, method: string, path: string, opts: { token?: string; body?: unknown } = {}): Promise<Record<string, unknown>> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (opts.token) headers.Authorization = `Bearer ${opts.token}`;
  const response = await fetch(origin + path, { method, headers, body: opts.body === undefined ? undefined : JSON.stringify(opts.body) });
  return (await response.json()) as Record<string, unknown>;
}

/** Signs a new number in over SMS, as a user would, and gives the account's token and id. */
async function signUp(origin: string, phone: string): Promise<{ token: string; id: string }> {
  await serviceCall(origin, 'POST', '/api/sms/send', { body: { phone, purpose: 'login' } });
  const { code } = await serviceCall(origin, 'GET', `/__test/last-code?phone=${phone}&purpose=login`);
  const login = await serviceCall(origin, 'POST', '/api/login/sms', { body: { phone, code } });
  const token = (login.data as { token?: unknown } | null)?.token;
  if (typeof token !== 'string') throw new Error(`signing ${phone} in failed: ${JSON.stringify(login)}`);
  const me = await serviceCall(origin, 'GET', '/api/me', { token });
  const id = (me.data as { id?: unknown } | null)?.id;
  if (typeof id !== 'number' && typeof id !== 'string') throw new Error(`no account id for ${phone}: ${JSON.stringify(me)}`);
  return { token, id: String(id) };
}

/** Hands the context's requests to the service origin on to the service at `target`, over HTTP, and its answers back. */
async function forwardTo(context: BrowserContext, target: string): Promise<void> {
  await context.route(`${SERVICE_ORIGIN}/**`, async (route) => {
    const request = route.request();
    const response = await route.fetch({ url: target + request.url().slice(SERVICE_ORIGIN.length) });
    const origin = await request.headerValue('origin');
    await route.fulfill({ response, headers: { ...response.headers(), ...(origin ? { 'access-control-allow-origin': origin } : {}) } });
  });
}

// --- The modes of the ledger add --------------------------------------------------------------

/** A way the device is set up for the ledger pages, with what runs beside them meanwhile. */
interface Mode {
  name: string;
  /** Appended to the names of the mode's figures; empty when signed out, as those were always named. */
  label: string;
  /** Runs one round's ledger pages of the mode; `session` gives each page its own. */
  during(pages: (session: () => Promise<Session>) => Promise<void>): Promise<void>;
}

function signedOut(): Mode {
  return { name: 'signed out', label: '', during: (pages) => pages(async () => SIGNED_OUT) };
}

const isSettingsSend = (request: { method(): string; url(): string }) => request.method() === 'PUT' && request.url() === `${SERVICE_ORIGIN}/api/settings`;

/** The records of the settings queued in the account's outbox; -1 unless it holds exactly one entry, a settings one. */
function queuedRecords(page: Page, account: string): Promise<number> {
  return page.evaluate((key) => {
    const entries = JSON.parse(localStorage.getItem(key) ?? '[]') as { key?: unknown; payload?: { settings?: { extraIncome?: unknown[] } } }[];
    if (!Array.isArray(entries) || entries.length !== 1 || entries[0].key !== 'settings') return -1;
    return entries[0].payload?.settings?.extraIncome?.length ?? -1;
  }, outboxKey(account));
}

/**
 * Signed in as "u1" with a token, and nothing answering at the service origin: the add puts the
 * whole settings into the account's outbox and their send fails, so the entry stays queued. The
 * add counts as kept when that send failed and the outbox holds the one settings entry with the
 * new count of records. On a working day the clock has queued the day's minutes at load, and a
 * run of the outbox stops at that entry's failed send before the settings are sent; the outbox
 * is emptied before the add, so that at any time of day the add's own send is the one that
 * fails. When something else holds the origin's port, the pages' requests to it are refused as
 * by a closed port.
 */
function signedInUnreachable(originTaken: boolean): Mode {
  const account = 'u1';
  const session: Session = {
    texts: { [OWNER_KEY]: JSON.stringify(account), [TOKEN_KEY]: 'bench-token-the-service-never-gave' },
    route: originTaken ? (context) => context.route(`${SERVICE_ORIGIN}/**`, (route) => route.abort('connectionrefused')) : undefined,
    async prepareAdd(page) {
      await page.evaluate((key) => localStorage.removeItem(key), outboxKey(account));
      const failed = page.waitForEvent('requestfailed', { predicate: isSettingsSend, timeout: 20_000 }).then(
        () => true,
        () => false,
      );
      return async (count) => (await failed) && (await queuedRecords(page, account)) === count;
    },
  };
  return { name: 'signed in, service unreachable', label: ', signed in, service unreachable', during: (pages) => pages(async () => session) };
}

/** Waits until the account's outbox is empty (the service took every change); false when it stays full for a minute. */
function outboxEmptied(page: Page, account: string): Promise<boolean> {
  return page
    .waitForFunction((key) => (JSON.parse(localStorage.getItem(key) ?? '[]') as unknown[]).length === 0, outboxKey(account), { polling: 50, timeout: 60_000 })
    .then(
      () => true,
      () => false,
    );
}

/** The session check's pull reads these after the account's profile. */
const PULL_PATHS = ['/api/settings', '/api/work-log', '/api/wishes'];

/**
 * Signed in with an account of the development service, started for the mode's part of the round
 * on the service origin's port (or, when that is taken, on a port of its own, with the pages'
 * requests forwarded to it). Each page gets a new account, so the pull after the session check
 * finds nothing at the service to put over the seeded records; the page is ready once the pull
 * has read the settings, the month's work log and the wishes. Before the add the outbox is
 * waited for to be empty (a day the clock queued has gone out); the add counts as kept when the
 * outbox has emptied again (the service took the change) and the service holds the new count of
 * records, both waited for after the measured part.
 */
function signedInReachable(originTaken: boolean): Mode {
  return {
    name: 'signed in, service reachable',
    label: ', signed in, service reachable',
    async during(pages) {
      const service = await startDevService(originTaken ? await freeLoopbackPort() : SERVICE_PORT);
      let accounts = 0;
      try {
        await pages(async () => {
          const account = await signUp(service.origin, `139${String(++accounts).padStart(8, '0')}`);
          const pulled = (page: Page, path: string) =>
            page.waitForEvent('requestfinished', { predicate: (r) => r.method() === 'GET' && new URL(r.url()).pathname === path, timeout: 30_000 });
          return {
            texts: { [OWNER_KEY]: JSON.stringify(account.id), [TOKEN_KEY]: account.token },
            route: originTaken ? (context) => forwardTo(context, service.origin) : undefined,
            ready: (page) =>
              Promise.all(PULL_PATHS.map((path) => pulled(page, path))).catch(() => {
                throw new Error('the session check did not pull from the development service');
              }),
            async prepareAdd(page) {
              // A day the clock queued at load has gone out before the add starts.
              if (!(await outboxEmptied(page, account.id))) throw new Error('the outbox did not empty before the add');
              return async (count) => {
                if (!(await outboxEmptied(page, account.id))) return false;
                const held = await serviceCall(service.origin, 'GET', '/api/settings', { token: account.token });
                return (held.data as { extraIncome?: unknown[] } | null)?.extraIncome?.length === count;
              };
            },
          };
        });
      } finally {
        await service.stop();
      }
    },
  };
}

// --- The builds, the pages and the figures ---------------------------------------------------

interface Build {
  label: string;
  dist: string;
  port: number;
  server: ChildProcess;
}

/** A `vite preview` of the build on a free port, once the build is known to talk to the service origin the bench uses. */
async function startPreview(label: string, dist: string): Promise<Build> {
  const assets = join(dist, 'assets');
  if (!readdirSync(assets).some((name) => name.endsWith('.js') && readFileSync(join(assets, name), 'utf8').includes(SERVICE_ORIGIN))) {
    throw new Error(`${dist} does not talk to ${SERVICE_ORIGIN} (config/build.json)`);
  }
  const port = await freeLoopbackPort();
  const server = spawn('npx', ['vite', 'preview', '--config', 'web/vite.config.ts', '--port', String(port), '--strictPort', '--outDir', dist], {
    cwd: ROOT,
    stdio: 'ignore',
    detached: true,
  });
  return { label, dist, port, server };
}

/** Wall and CPU times of each figure, by build label. */
const figures = new Map<string, Map<string, { ms: number[]; cpu: number[] }>>();
/** Adds that did not keep exactly one new record, by figure and build. */
const lost = new Map<string, number>();

function record(name: string, build: Build, value: { ms: number; cpu?: number }, kept = true): void {
  const byBuild = figures.get(name) ?? figures.set(name, new Map()).get(name)!;
  const entry = byBuild.get(build.label) ?? byBuild.set(build.label, { ms: [], cpu: [] }).get(build.label)!;
  entry.ms.push(value.ms);
  if (value.cpu !== undefined) entry.cpu.push(value.cpu);
  if (!kept) lost.set(`${name}, ${build.label}`, (lost.get(`${name}, ${build.label}`) ?? 0) + 1);
}

/** A ledger page of `size` records in the session: its first draw (a figure signed out only) and an add. */
async function ledgerPage(browser: Browser, build: Build, size: number, mode: Mode, session: Session): Promise<void> {
  const page = await openPage(browser, build.port, { salary_params: { ...DEFAULT_PARAMS, monthlySalary: 9000, extraIncome: extraIncome(size) } }, session);
  const draw = await measureDraw(page, '外快', '.list .record');
  if (mode.label === '') record(`ledger first draw, ${size} records`, build, draw);
  const records = async () =>
    page.evaluate(() => (JSON.parse(localStorage.getItem('salary_params') ?? '{}') as { extraIncome?: unknown[] }).extraIncome?.length ?? 0);
  const check = await session.prepareAdd?.(page);
  const add = await measureAdd(page, ['88.5', '本月提成'], records);
  const kept = add.added && (check === undefined || (await check(size + 1)));
  record(`ledger add, ${size} records${mode.label}`, build, add, kept);
  await page.context().close();
}

async function wishPage(browser: Browser, build: Build): Promise<void> {
  const page = await openPage(browser, build.port, { salary_params: { ...DEFAULT_PARAMS, monthlySalary: 9000 }, wishlist: wishes(WISHES) });
  record(`wish list first draw, ${WISHES} wishes`, build, await measureDraw(page, '愿望', '.list .wish'));
  const stored = async () => page.evaluate(() => (JSON.parse(localStorage.getItem('wishlist') ?? '[]') as unknown[]).length);
  const add = await measureAdd(page, ['新手机', '1999'], stored);
  record(`wish list add, ${WISHES} wishes`, build, add, add.added);
  await page.context().close();
}

const met = (ok: boolean) => (ok ? 'met' : 'NOT MET');

function report(builds: Build[], modes: Mode[], originTaken: boolean): void {
  const both = builds.length > 1;
  const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  console.log(`records-limit: Chromium, ${ROUNDS} rounds, sizes alternated within each round (load average ${load})`);
  console.log('  wall: time of the action itself; cpu: run time of the whole browser process tree meanwhile');
  if (both) console.log(`  this build: ${builds[0].dist}; base: ${builds[1].dist}; both in every round, taking turns at going first`);
  console.log(
    originTaken
      ? `  signed in: ${SERVICE_ORIGIN} was held by another program, so the pages' requests to it were refused (unreachable) or forwarded to the bench's own development service (reachable) through Playwright's routing, whose cost the cpu figures include`
      : `  signed in: nothing listened at ${SERVICE_ORIGIN} (unreachable); the development service listened there (reachable)`,
  );
  for (const [name, byBuild] of figures) {
    const goal = /^ledger (first draw|add), 9999/.test(name) ? (name.includes('draw') ? GOALS.draw : GOALS.add) : undefined;
    const verdict = (values: number[]) => (goal === undefined ? '' : `, goal <= ${goal} ms ${met(medianOf(values) <= goal)}`);
    const side = (pick: (entry: { ms: number[]; cpu: number[] }) => number[]) =>
      builds
        .map((build) => {
          const values = pick(byBuild.get(build.label) ?? { ms: [], cpu: [] });
          return `${both ? `${build.label} ` : ''}${summary(values)}${verdict(values)}`;
        })
        .join(' | ');
    console.log(`  ${name}`);
    console.log(`    wall ${side((entry) => entry.ms)}`);
    if ([...byBuild.values()].some((entry) => entry.cpu.length > 0)) console.log(`    cpu  ${side((entry) => entry.cpu)}`);
  }
  const [small, large] = SIZES;
  console.log(`  ledger add, ${large} against ${small} records (goals: ${large} records <= ${GOALS.add} ms, ${large} / ${small} <= ${GOALS.addRatio})`);
  for (const mode of modes) {
    for (const build of builds) {
      const at = (size: number) => figures.get(`ledger add, ${size} records${mode.label}`)?.get(build.label) ?? { ms: [], cpu: [] };
      const ratios = (['wall', 'cpu'] as const).map((what) => {
        const [low, high] = [at(small), at(large)].map((entry) => medianOf(what === 'wall' ? entry.ms : entry.cpu));
        const ratio = high / low;
        return `${what} ${ratio.toFixed(2)} (${high.toFixed(1)} / ${low.toFixed(1)} ms): add ${met(high <= GOALS.add)}, ratio ${met(ratio <= GOALS.addRatio)}`;
      });
      console.log(`    ${mode.name}${both ? `, ${build.label}` : ''}: ${ratios.join('; ')}`);
    }
  }
  for (const [what, count] of lost) console.log(`  WARNING: ${count} adds did not store exactly one new record (${what})`);
  if (lost.size > 0 && modes.length > 1) console.log('  (signed in, an add also counts as lost when its change was not queued, or not taken by the service, as its mode has it)');
}

async function main(): Promise<void> {
  const builds = [await startPreview('this build', DIST), ...(BASE_DIST ? [await startPreview('base', BASE_DIST)] : [])];
  const originTaken = await listening(SERVICE_PORT);
  const modes = [signedOut(), signedInUnreachable(originTaken), signedInReachable(originTaken)];
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  browserPid = chromiumChild();
  try {
    for (const build of builds) await waitForServer(`http://127.0.0.1:${build.port}/`);
    for (let round = 0; round < ROUNDS; round++) {
      // Alternate the order of the sizes, and which build goes first, from round to round.
      const sizes = round % 2 === 0 ? SIZES : [...SIZES].reverse();
      const order = round % 2 === 0 ? builds : [...builds].reverse();
      for (const mode of modes) {
        await mode.during(async (session) => {
          for (const size of sizes) for (const build of order) await ledgerPage(browser, build, size, mode, await session());
        });
      }
      for (const build of order) await wishPage(browser, build);
    }
    report(builds, modes, originTaken);
  } finally {
    await browser.close();
    for (const { server } of builds) if (server.pid) process.kill(-server.pid, 'SIGTERM');
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
