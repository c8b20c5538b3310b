// The shell's cost on a user's machine, beside WebKitGTK's own MiniBrowser and Chromium in app
// mode showing the same built front end (served over loopback HTTP):
//   - start to home screen drawn: from starting the program to the first screen capture that
//     shows the settled home screen (the same signal, seen from outside, for every program);
//   - idle CPU (% of one core) on the home screen with the clock ticking, over the last
//     minute before the sample, summed over the program's whole process tree;
//   - PSS of the process tree (summed from /proc/<pid>/smaps_rollup) at the sample.
// MiniBrowser runs twice as well: with WebKit's own compositing policy, and painting without
// compositing (`WEBKIT_DISABLE_COMPOSITING_MODE=1`), the way the shell paints on a machine
// without a GPU. Each figure of the shell is also given as a ratio to the better of the two in
// each round (the faster start, the lower CPU, the smaller PSS).
// Chromium runs twice: on its GPU path (under Xvfb that is its software GL) and with
// `--disable-gpu` (software compositing, its cheapest way), and the shell's CPU is also given as
// a ratio to the cheaper of the two in each round. Every page reports its viewport to the bench,
// which resizes the browsers' windows until their pages get the shell's client area.
// Every program runs on an X server of its own, in a fresh home folder (the file cache is
// warmed by one unmeasured start of each first). Start-ups run one after another, in an order
// that alternates from round to round; the idle phases of one round run side by side, so
// every figure has its peers from the same moment of a shared, noisy machine.
//
//   node desktop/bench/bench_shell.mjs [options]
//     --rounds N          rounds (default 7)
//     --idle S            seconds from start to the idle sample (default 180)
//     --window S          seconds of CPU time counted before the sample (default 60)
//     --shell PATH        the release shell (default build/desktop/veltrim)
//     --label TEXT        its label in the figures (default shell)
//     --dist DIR          the built front end (default web/dist)
//     --subject LABEL=PATH[,VAR=VALUE...]   an extra shell build to measure beside the others,
//                         with environment variables for WebKit (repeatable)
//     --idle-subject LABEL=PATH[,VAR=VALUE...]   the same, measured in the idle phase only
//     --minibrowser-env VAR=VALUE[,VAR=VALUE...]   run one MiniBrowser only, with this
//                         environment (as WEBKIT_DISABLE_COMPOSITING_MODE=1)
//     --no-chromium, --no-minibrowser, --no-startup, --no-idle
//     --snap DIR          save each program's last start-up capture there as PNG
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync, statSync, writeFileSync, mkdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, extname, normalize, resolve } from 'node:path';
import { deflateSync } from 'node:zlib';
import { CLK_TCK, cpuTicks, processTree, pssKiB } from '../../tools/bench/proc.mjs';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const CHROMIUM = '/usr/bin/chromium';
const SCREEN = { width: 1024, height: 900 };
// The page viewport every program gets (the shell's own client area).
const VIEW = { width: 420, height: 780 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function parseArgs(argv) {
  const o = { rounds: 7, idle: 180, window: 60, shell: 'build/desktop/veltrim', label: 'shell', dist: 'web/dist', subjects: [],
    chromium: true, minibrowser: true, minibrowserEnv: null, startup: true, idleRuns: true, snap: null };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => argv[++i];
    if (a === '--rounds') o.rounds = Number(next());
    else if (a === '--idle') o.idle = Number(next());
    else if (a === '--window') o.window = Number(next());
    else if (a === '--shell') o.shell = next();
    else if (a === '--label') o.label = next();
    else if (a === '--dist') o.dist = next();
    else if (a === '--snap') o.snap = next();
    else if (a === '--minibrowser-env') o.minibrowserEnv = Object.fromEntries(next().split(',').map((v) => v.split(/=(.*)/s).slice(0, 2)));
    else if (a === '--no-chromium') o.chromium = false;
    else if (a === '--no-minibrowser') o.minibrowser = false;
    else if (a === '--no-startup') o.startup = false;
    else if (a === '--no-idle') o.idleRuns = false;
    else if (a === '--subject' || a === '--idle-subject') {
      const [label, rest] = next().split(/=(.*)/s);
      const [path, ...vars] = rest.split(',');
      o.subjects.push({ label, path: resolve(path), env: Object.fromEntries(vars.map((v) => v.split(/=(.*)/s).slice(0, 2))),
        startup: a === '--subject' });
    } else throw new Error(`unknown option ${a}`);
  }
  if (!(o.rounds >= 1) || !(o.idle > o.window) || !(o.window > 0)) throw new Error('bad --rounds/--idle/--window');
  return o;
}

const opts = parseArgs(process.argv.slice(2));

// Every program starts with a monthly pay stored, so that the earnings figure rolls on every
// 80 ms tick as it does for a user (with the default pay of 0 only the countdown would move).
const SEEDED = { salary_params: JSON.stringify({ monthlySalary: 9000 }) };
const SEED_SCRIPT = `for (const [k, v] of Object.entries(${JSON.stringify(SEEDED)})) if (localStorage.getItem(k) === null) localStorage.setItem(k, v);
{
  const run = new URLSearchParams(location.search).get('bench-run') || '';
  const report = () => fetch('/__viewport?run=' + encodeURIComponent(run) + '&w=' + innerWidth + '&h=' + innerHeight).catch(() => {});
  addEventListener('load', report);
  addEventListener('resize', report);
}`;

// The shell keeps local storage in WebKit's SQLite file of its origin, inside its data folder;
// the file is written before the shell starts (values are UTF-16 text).
function seedShellStorage(dataHome) {
  const dir = join(dataHome, 'com.veltrim.app', 'localstorage');
  mkdirSync(dir, { recursive: true });
  const rows = Object.entries(SEEDED)
    .map(([k, v]) => `INSERT INTO ItemTable VALUES('${k}', X'${Buffer.from(v, 'utf16le').toString('hex')}');`)
    .join('');
  execFileSync('sqlite3', [join(dir, 'veltrim_localhost_0.localstorage'),
    `CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL);${rows}`]);
}

// The clock must tick during the measurement: every program runs in a time zone where it is now
// the afternoon of a working day (the default working day is 09:00 to 18:00 with lunch at noon),
// so the home screen counts down to the end of work the whole time.
function workingTimeZone(now = new Date()) {
  const minutes = now.getUTCHours() * 60 + now.getUTCMinutes();
  let best = null;
  for (let k = -12; k <= 14; k++) {
    const local = minutes + k * 60;
    const day = (now.getUTCDay() + Math.floor(local / 1440) + 7) % 7;
    const m = ((local % 1440) + 1440) % 1440;
    if (day === 0 || day === 6 || m < 13 * 60 + 30 || m > 16 * 60) continue;
    if (!best || Math.abs(m - 14 * 60) < best.distance) best = { k, distance: Math.abs(m - 14 * 60) };
  }
  if (!best) return null;
  // Etc/GMT-8 is eight hours east of Greenwich.
  return best.k === 0 ? 'Etc/GMT' : `Etc/GMT${best.k > 0 ? '-' : '+'}${Math.abs(best.k)}`;
}
const TZ = process.env.TZ || workingTimeZone();
const dist = resolve(opts.dist);
for (const tool of ['Xvfb', 'xwd', 'xdotool']) {
  try { execFileSync('which', [tool], { stdio: 'ignore' }); } catch { throw new Error(`${tool} is missing (tools/setup.sh installs it)`); }
}
if (!existsSync(opts.shell)) throw new Error(`${opts.shell} is missing: make desktop builds it`);

// ---- the front end over loopback HTTP --------------------------------------------------------
// The last viewport each browser run's page reported, by run id.
const viewports = new Map();
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.webp': 'image/webp', '.png': 'image/png', '.json': 'application/json', '.svg': 'image/svg+xml' };
function serveDist() {
  const server = createServer((req, res) => {
    let path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (path === '/__viewport') {
      const q = new URL(req.url, 'http://x').searchParams;
      viewports.set(q.get('run'), { width: Number(q.get('w')), height: Number(q.get('h')) });
      res.writeHead(204).end();
      return;
    }
    if (path === '/__seed.js') {
      res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(SEED_SCRIPT);
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(dist, path));
    if (!file.startsWith(normalize(dist)) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    let body = readFileSync(file);
    // The browsers get the same stored pay as the shell, before the app's own script runs.
    if (path === '/index.html') body = body.toString().replace('<head>', '<head><script src="/__seed.js"></script>');
    res.end(body);
  });
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)));
}

// ---- what is running -----------------------------------------------------------------------------
// An interrupted bench takes its programs and X servers with it: every process it started, and
// every process of their trees, would otherwise go on running (and loading the machine).
const liveRuns = new Set();
const liveServers = new Set();
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP'])
  process.on(signal, () => {
    for (const run of liveRuns)
      for (const pid of processTree(run.proc.pid, run.marker)) try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
    for (const proc of liveServers) try { proc.kill('SIGKILL'); } catch { /* gone */ }
    process.exit(130);
  });

// ---- X servers ---------------------------------------------------------------------------------
let nextDisplay = 200 + Math.floor(Math.random() * 300);
async function startX() {
  for (let attempt = 0; attempt < 20; attempt++) {
    const n = nextDisplay++;
    if (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) continue;
    const proc = spawn('Xvfb', [`:${n}`, '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`, '-nolisten', 'tcp', '-noreset'],
      { stdio: 'ignore' });
    // The socket appears a moment before the server answers: wait for a first capture.
    for (let i = 0; i < 100; i++) {
      if (existsSync(`/tmp/.X11-unix/X${n}`) && (await capture(`:${n}`).then(() => true, () => false))) {
        liveServers.add(proc);
        proc.once('exit', () => liveServers.delete(proc));
        return { display: `:${n}`, proc };
      }
      if (proc.exitCode !== null) break;
      await sleep(20);
    }
    proc.kill();
  }
  throw new Error('cannot start Xvfb');
}
async function stopProc(proc, signal = 'SIGTERM') {
  if (!proc || proc.exitCode !== null || proc.signalCode !== null) return;
  const exited = new Promise((r) => proc.once('exit', r));
  proc.kill(signal);
  if (await Promise.race([exited.then(() => true), sleep(3000).then(() => false)])) return;
  proc.kill('SIGKILL');
  await exited;
}

// ---- screen captures -----------------------------------------------------------------------------
// One capture of the root window, every 4th pixel of every 4th row (enough to see a screen change).
const STEP = 4;
function capture(display) {
  return new Promise((resolveCapture, reject) => {
    const chunks = [];
    const p = spawn('xwd', ['-root', '-silent', '-display', display]);
    p.stdout.on('data', (c) => chunks.push(c));
    p.on('error', reject);
    p.on('close', (code) => {
      if (code !== 0) return reject(new Error(`xwd exited with ${code}`));
      resolveCapture(decodeXwd(Buffer.concat(chunks)));
    });
  });
}
function decodeXwd(buf) {
  const u = (off) => buf.readUInt32BE(off);
  const headerSize = u(0), width = u(16), height = u(20), byteOrder = u(28), bpp = u(44), bpl = u(48);
  const masks = [u(56), u(60), u(64)], ncolors = u(76);
  if (bpp !== 32 && bpp !== 24) throw new Error(`xwd gave ${bpp} bits per pixel`);
  const bytes = Math.floor(bpl / width); // xwd pads 24-bit pixels to 4 bytes
  const data = headerSize + ncolors * 12;
  const w = Math.floor(width / STEP), h = Math.floor(height / STEP);
  const px = new Uint32Array(w * h);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const off = data + y * STEP * bpl + x * STEP * bytes;
      px[y * w + x] = byteOrder === 0 ? buf.readUIntLE(off, 3) : buf.readUIntBE(off + bytes - 3, 3);
    }
  return { w, h, px, masks };
}
const differing = (a, b) => {
  let n = 0;
  for (let i = 0; i < a.px.length; i++) if (a.px[i] !== b.px[i]) n++;
  return n;
};
function writePng(path, frame) {
  const shift = (m) => 31 - Math.clz32(m & -m);
  const [rm, gm, bm] = frame.masks;
  const rows = [];
  for (let y = 0; y < frame.h; y++) {
    const row = Buffer.alloc(1 + frame.w * 3);
    for (let x = 0; x < frame.w; x++) {
      const v = frame.px[y * frame.w + x];
      row[1 + x * 3] = (v & rm) >>> shift(rm);
      row[2 + x * 3] = (v & gm) >>> shift(gm);
      row[3 + x * 3] = (v & bm) >>> shift(bm);
    }
    rows.push(row);
  }
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (b) => {
    let c = 0xffffffff;
    for (const x of b) c = crcTable[(c ^ x) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const len = Buffer.alloc(4); len.writeUInt32BE(body.length);
    const tb = Buffer.concat([Buffer.from(type), body]);
    const c = Buffer.alloc(4); c.writeUInt32BE(crc(tb));
    return Buffer.concat([len, tb, c]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(frame.w, 0); ihdr.writeUInt32BE(frame.h, 4); ihdr[8] = 8; ihdr[9] = 2;
  writeFileSync(path, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]));
}

// ---- the programs -------------------------------------------------------------------------------------
function programs(url) {
  const list = [{ label: opts.label, cmd: resolve(opts.shell), args: [], env: {}, startup: true, shell: true }];
  for (const s of opts.subjects) list.push({ label: s.label, cmd: s.path, args: [], env: s.env, startup: s.startup, shell: true });
  if (opts.minibrowser && existsSync(MINIBROWSER)) {
    const miniBrowser = (label, env) => ({ label, cmd: MINIBROWSER, args: (home, page) => [page], env, startup: true,
      windowClass: 'MiniBrowser', chrome: 47, miniBrowser: true });
    list.push(miniBrowser('MiniBrowser', opts.minibrowserEnv ?? {}));
    // Painted without compositing, as the shell is on software GL.
    if (!opts.minibrowserEnv) list.push(miniBrowser('MiniBrowser nc', { WEBKIT_DISABLE_COMPOSITING_MODE: '1' }));
  }
  if (opts.chromium && existsSync(CHROMIUM)) {
    const chromium = (extra) => (home, page) => [`--app=${page}`, `--user-data-dir=${join(home, 'chromium')}`,
      `--window-size=${VIEW.width},${VIEW.height}`, '--window-position=0,0', '--no-first-run', '--no-default-browser-check',
      '--disable-sync', '--no-sandbox', '--password-store=basic', '--disable-background-networking', ...extra];
    // Its GPU path: under Xvfb, compositing through its software GL.
    list.push({ label: 'Chromium GPU', cmd: CHROMIUM, startup: false, env: {}, args: chromium([]), windowClass: 'chromium' });
    // Software compositing: Chromium's cheapest way on a machine without a GPU.
    list.push({ label: 'Chromium sw', cmd: CHROMIUM, startup: false, env: {}, args: chromium(['--disable-gpu']),
      windowClass: 'chromium', cheapPeer: true });
  }
  return list;
}

let runCounter = 0;
async function launch(program, display, url) {
  const home = mkdtempSync(join(tmpdir(), 'veltrim-bench-'));
  const marker = `VELTRIM_BENCH_RUN=${process.pid}-${++runCounter}`;
  const env = { ...process.env, ...(TZ ? { TZ } : {}), ...program.env, DISPLAY: display, HOME: home, XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'), XDG_CONFIG_HOME: join(home, 'config'), [marker.split('=')[0]]: marker.split('=')[1] };
  delete env.WAYLAND_DISPLAY;
  if (program.shell) seedShellStorage(env.XDG_DATA_HOME);
  const runId = `r${runCounter}`;
  const page = `${url}?bench-run=${runId}`;
  const args = typeof program.args === 'function' ? program.args(home, page) : program.args;
  const started = performance.now();
  const proc = spawn(program.cmd, args, { env, stdio: 'ignore' });
  const run = { proc, home, marker, started, runId };
  liveRuns.add(run);
  return run;
}
async function finish(run) {
  run.ended = true;
  liveRuns.delete(run);
  await stopProc(run.proc);
  for (const pid of processTree(run.proc.pid, run.marker)) try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
  rmSync(run.home, { recursive: true, force: true });
}
// A browser's window holds more than its page (MiniBrowser's tool bar, Chromium's own title
// bar): each window is resized by what its page reports to lack, until the page gets the shell's
// client area. Returns the viewport the page last reported (null when it never did).
function windowIds(display, className) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--class', className],
      { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'ignore'] })
      .toString().trim().split('\n').filter(Boolean);
  } catch {
    return []; // not mapped yet
  }
}
function windowSize(display, id) {
  const out = execFileSync('xdotool', ['getwindowgeometry', '--shell', id],
    { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  return { width: Number(/WIDTH=(\d+)/.exec(out)[1]), height: Number(/HEIGHT=(\d+)/.exec(out)[1]) };
}
async function fitViewport(display, className, run, chrome = 0) {
  const runId = run.runId;
  const deadline = performance.now() + 20000;
  let fixes = 0;
  let sized = false;
  while (performance.now() < deadline && !run.ended) {
    const seen = viewports.get(runId);
    const ids = windowIds(display, className);
    // At once when the window appears, as large as the page plus the browser's own bars, so
    // that the first page drawn already has its size; the page's report corrects the rest.
    if (!sized && ids.length) {
      sized = true;
      for (const id of ids)
        try {
          execFileSync('xdotool', ['windowsize', id, String(VIEW.width), String(VIEW.height + chrome)],
            { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
        } catch { /* not mapped yet */ }
      if (!seen) continue;
    }
    if (seen && ids.length) {
      const dw = VIEW.width - seen.width, dh = VIEW.height - seen.height;
      if (dw === 0 && dh === 0) return seen;
      if (fixes >= 4) return seen;
      fixes++;
      viewports.delete(runId);
      // The largest window of the class is the browser's top level.
      const sized = ids.map((id) => { try { return { id, ...windowSize(display, id) }; } catch { return null; } }).filter(Boolean);
      const top = sized.sort((a, b) => b.width * b.height - a.width * a.height)[0];
      try {
        if (top)
          execFileSync('xdotool', ['windowsize', top.id, String(top.width + dw), String(top.height + dh)],
            { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
      } catch { /* the window went */ }
      await sleep(300);
      continue;
    }
    await sleep(50);
  }
  return viewports.get(runId) ?? null;
}

// Start to home screen drawn: captures are taken as fast as xwd allows until the home screen
// has settled: for a while the screen has stayed within the ticking figures' change of one
// screen (1% of it), most of its captures show the figures moving, and it differs from the empty
// screen of the start. A window that holds still without ticking (an empty page, a page still
// loading) has not drawn the home screen. The home screen is drawn at the first capture of that settled run: after the
// cards' entrance has risen, so that a capture that happens to catch the page's first frame,
// before the entrance starts, does not count as drawn.
const SETTLE_MS = 2500, LIMIT_MS = 60000, SAME = 0.01, TICKING = 0.5;
async function timeStartup(program, url) {
  const x = await startX();
  const run = await launch(program, x.display, url);
  const frames = [];
  try {
    if (program.windowClass) fitViewport(x.display, program.windowClass, run, program.chrome);
    let lastChange = 0;
    let settledFrom = 0;
    while (true) {
      const t0 = performance.now();
      const frame = await capture(x.display);
      const t = (t0 + performance.now()) / 2 - run.started;
      const prev = frames.at(-1);
      const moved = prev ? differing(prev.frame, frame) : 0;
      if (!prev || moved > SAME * frame.px.length) {
        lastChange = t;
        settledFrom = frames.length;
      }
      frames.push({ t, frame, ticked: moved > 0 });
      const settled = frames.slice(settledFrom);
      if (frames.length > 1 && t - lastChange > SETTLE_MS && settled.filter((f) => f.ticked).length >= TICKING * settled.length &&
          differing(frames[0].frame, frame) > 0.05 * frame.px.length) break;
      if (t > LIMIT_MS) throw new Error(`${program.label}: the home screen was not drawn within ${LIMIT_MS / 1000} s`);
    }
    const last = frames.at(-1).frame;
    const lastAway = frames.findLastIndex(({ frame }) => differing(frame, last) > SAME * last.px.length);
    const drawn = frames[lastAway + 1];
    if (opts.snap) {
      mkdirSync(opts.snap, { recursive: true });
      writePng(join(opts.snap, `${program.label.replace(/\W+/g, '-')}.png`), last);
    }
    return drawn.t;
  } finally {
    await finish(run);
    await stopProc(x.proc);
  }
}

// Idle: start, wait until the sample, count CPU over the window before it, read PSS at it.
async function idleRun(program, url) {
  const x = await startX();
  const run = await launch(program, x.display, url);
  try {
    // The shell's page fills its client area, which is the size every page gets.
    const viewport = program.windowClass ? await fitViewport(x.display, program.windowClass, run, program.chrome) : VIEW;
    const at = (s) => sleep(Math.max(0, run.started + s * 1000 - performance.now()));
    await at(opts.idle - opts.window);
    const before = cpuTicks(processTree(run.proc.pid, run.marker));
    const t0 = performance.now();
    await at(opts.idle);
    const pids = processTree(run.proc.pid, run.marker);
    const after = cpuTicks(pids);
    const secs = (performance.now() - t0) / 1000;
    const pss = pssKiB(pids);
    let ticks = 0;
    for (const [pid, t] of after) ticks += t - (before.get(pid) ?? 0);
    if (run.proc.exitCode !== null) throw new Error(`${program.label} exited during the idle run`);
    return { cpu: (100 * ticks) / CLK_TCK / secs, pssMB: pss / 1024, processes: pids.length, viewport };
  } finally {
    await finish(run);
    await stopProc(x.proc);
  }
}

// ---- figures -------------------------------------------------------------------------------------------
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (x, d) => x.toFixed(d);
function line(label, xs, unit, d) {
  xs = xs.filter((x) => Number.isFinite(x));
  return `${label.padEnd(20)} median ${fmt(median(xs), d).padStart(7)} ${unit}   range ${fmt(Math.min(...xs), d)}-${fmt(Math.max(...xs), d)}   runs: ${xs.map((x) => fmt(x, d)).join(', ')}`;
}

const server = await serveDist();
const url = `http://127.0.0.1:${server.address().port}/index.html`;
const list = programs(url);
const startupList = list.filter((p) => p.startup);
const results = new Map(list.map((p) => [p.label, { startup: [], cpu: [], pss: [], ratioStart: [], ratioCpu: [], ratioPss: [],
  ratioBestStart: [], ratioBestMbCpu: [], ratioBestPss: [], ratioBest: [], ratioShell: [], viewports: new Set() }]));
const chromiums = list.filter((p) => p.label.startsWith('Chromium'));
const miniBrowsers = list.filter((p) => p.miniBrowser);
// The best figure of the round among the MiniBrowsers (NaN unless every one has one, so that a
// round that lost one MiniBrowser's figure does not compare the shell with the other alone).
const bestMiniBrowser = (figure) => {
  const values = miniBrowsers.map((p) => results.get(p.label)[figure].at(-1));
  return values.every((v) => v > 0) ? Math.min(...values) : NaN;
};
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
console.log(`bench-shell: ${opts.rounds} rounds; idle sample at ${opts.idle} s, CPU over the ${opts.window} s before it; load ${load()}`);
console.log(`time zone ${TZ ?? 'of the machine (no zone has a working afternoon now)'}: local time ${new Date().toLocaleString('en-GB', { timeZone: TZ ?? undefined, weekday: 'short', hour: '2-digit', minute: '2-digit' })}`);
console.log(`programs: ${list.map((p) => p.label + (Object.keys(p.env).length ? ` (${Object.entries(p.env).map((e) => e.join('=')).join(' ')})` : '')).join(', ')}`);

try {
  if (opts.startup) for (const p of startupList) await timeStartup(p, url); // warm the file cache
  for (let round = 0; round < opts.rounds; round++) {
    const order = round % 2 ? [...startupList].reverse() : startupList;
    if (opts.startup)
      for (const p of order) {
        try {
          results.get(p.label).startup.push(await timeStartup(p, url));
        } catch (e) {
          console.log(`round ${round + 1}: ${e.message}; the round's start-up figures are left out`);
          results.get(p.label).startup.push(NaN);
        }
      }
    if (opts.idleRuns) {
      const idle = await Promise.all((round % 2 ? [...list].reverse() : list).map(async (p) => [p.label, await idleRun(p, url)]));
      for (const [label, r] of idle) {
        results.get(label).cpu.push(r.cpu);
        results.get(label).pss.push(r.pssMB);
        results.get(label).viewports.add(r.viewport ? `${r.viewport.width}x${r.viewport.height}` : 'not reported');
      }
      // Another build of the shell is compared with the shell of the same round.
      for (const p of list)
        if (p.shell && p !== list[0]) results.get(p.label).ratioShell.push(results.get(p.label).cpu.at(-1) / results.get(list[0].label).cpu.at(-1));
      // The cheaper Chromium of this round is the shell's peer for CPU.
      if (chromiums.length) {
        const best = Math.min(...chromiums.map((p) => results.get(p.label).cpu.at(-1)));
        for (const p of list) if (p.shell) results.get(p.label).ratioBest.push(results.get(p.label).cpu.at(-1) / best);
      }
    }
    const peer = results.get('MiniBrowser');
    for (const p of list) {
      const r = results.get(p.label);
      if (!peer || p.miniBrowser) continue;
      if (opts.startup && r.startup.length && peer.startup.at(-1) > 0 && r.startup.at(-1) > 0)
        r.ratioStart.push(r.startup.at(-1) / peer.startup.at(-1));
      if (opts.idleRuns) { r.ratioCpu.push(r.cpu.at(-1) / peer.cpu.at(-1)); r.ratioPss.push(r.pss.at(-1) / peer.pss.at(-1)); }
      if (!p.shell || miniBrowsers.length < 2) continue;
      if (opts.startup && r.startup.at(-1) > 0) r.ratioBestStart.push(r.startup.at(-1) / bestMiniBrowser('startup'));
      if (opts.idleRuns) {
        r.ratioBestMbCpu.push(r.cpu.at(-1) / bestMiniBrowser('cpu'));
        r.ratioBestPss.push(r.pss.at(-1) / bestMiniBrowser('pss'));
      }
    }
    console.log(`round ${round + 1}/${opts.rounds} done (load ${load()}): ` + list.map((p) => {
      const r = results.get(p.label);
      return `${p.label} ${r.startup.length ? fmt(r.startup.at(-1), 0) + ' ms ' : ''}${r.cpu.length ? fmt(r.cpu.at(-1), 1) + '% ' + fmt(r.pss.at(-1), 0) + ' MB' : ''}`;
    }).join(' | '));
  }
} finally {
  server.close();
}

if (opts.startup) {
  console.log('\nstart to home screen drawn');
  for (const p of startupList) console.log(line(p.label, results.get(p.label).startup, 'ms', 0));
  for (const p of startupList) if (results.get(p.label).ratioStart.length) console.log(line(`  ${p.label}/MB`, results.get(p.label).ratioStart, 'x ', 2));
  for (const p of startupList)
    if (results.get(p.label).ratioBestStart.length) console.log(line(`  ${p.label}/faster MB`, results.get(p.label).ratioBestStart, 'x ', 2));
}
if (opts.idleRuns) {
  console.log(`\nidle CPU on the home screen, % of one core over ${opts.window} s`);
  for (const p of list) console.log(line(p.label, results.get(p.label).cpu, '% ', 1));
  for (const p of list) if (results.get(p.label).ratioCpu.length) console.log(line(`  ${p.label}/MB`, results.get(p.label).ratioCpu, 'x ', 2));
  for (const p of list)
    if (results.get(p.label).ratioBestMbCpu.length) console.log(line(`  ${p.label}/cheaper MB`, results.get(p.label).ratioBestMbCpu, 'x ', 2));
  for (const p of list)
    if (results.get(p.label).ratioShell.length) console.log(line(`  ${p.label}/${list[0].label}`, results.get(p.label).ratioShell, 'x ', 2));
  for (const p of list)
    if (results.get(p.label).ratioBest.length) console.log(line(`  ${p.label}/best Chromium`, results.get(p.label).ratioBest, 'x ', 2));
  console.log(`page viewports: ${list.map((p) => `${p.label} ${[...results.get(p.label).viewports].join(' ')}`).join(', ')}`);
  console.log(`\nPSS of the process tree after ${opts.idle} s`);
  for (const p of list) console.log(line(p.label, results.get(p.label).pss, 'MB', 0));
  for (const p of list) if (results.get(p.label).ratioPss.length) console.log(line(`  ${p.label}/MB`, results.get(p.label).ratioPss, 'x ', 2));
  for (const p of list)
    if (results.get(p.label).ratioBestPss.length) console.log(line(`  ${p.label}/smaller MB`, results.get(p.label).ratioBestPss, 'x ', 2));
}

// The executable and, beside it, the web-view module it loads at start.
const strippedSize = (file) => {
  const stripped = join(mkdtempSync(join(tmpdir(), 'veltrim-size-')), 'stripped');
  execFileSync('strip', ['-o', stripped, file]);
  const bytes = statSync(stripped).size;
  rmSync(dirname(stripped), { recursive: true, force: true });
  return bytes;
};
const mib = (bytes) => `${(bytes / 1024 / 1024).toFixed(2)} MiB`;
const executableSize = strippedSize(resolve(opts.shell));
const moduleFile = join(dirname(resolve(opts.shell)), 'veltrim-webview.so');
const moduleSize = existsSync(moduleFile) ? strippedSize(moduleFile) : 0;
const size = executableSize + moduleSize;
console.log(`\nbinary         ${size} bytes stripped (${mib(size)}): the executable with the embedded front end ${executableSize}` +
  (moduleSize ? `, its web-view module ${moduleSize}` : ''));
