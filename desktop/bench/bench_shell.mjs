// Start-up benchmark of the shell: the time from starting the program to the front end's load
// event, over several runs, against WebKitGTK's own MiniBrowser loading the same built files
// (served over loopback), and the size of the stripped shell with its embedded front end.
// Run under an X server (make bench-shell uses xvfb-run):
//   node desktop/bench/bench_shell.mjs <probe build of the shell> <release binary> <web dist> [runs]
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, rmSync, existsSync, statSync, copyFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, extname, normalize } from 'node:path';

const [probeShell, releaseShell, dist, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 5);
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
// The instant (ms since the epoch) the page's load event ended, once it has.
const LOAD_END_BODY = `
  if (document.readyState !== 'complete') await new Promise((r) => addEventListener('load', r, { once: true }));
  while (!performance.timing.loadEventEnd) await new Promise((r) => setTimeout(r, 1));
  return performance.timing.loadEventEnd;`;
const LOAD_END = LOAD_END_BODY;
const LOAD_END_WEBDRIVER = `const done = arguments[arguments.length - 1];
  (async () => { ${LOAD_END_BODY} })().then(done);`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.webp': 'image/webp', '.png': 'image/png', '.json': 'application/json', '.svg': 'image/svg+xml' };

function serveDist() {
  const server = createServer((req, res) => {
    let path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(dist, path));
    if (!file.startsWith(normalize(dist)) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function timeShell() {
  const home = mkdtempSync(join(tmpdir(), 'veltrim-bench-'));
  const probe = join(home, 'probe.jsonl');
  const script = join(home, 'script.js');
  writeFileSync(probe, '');
  writeFileSync(script, LOAD_END);
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
    VELTRIM_TEST_PROBE: probe, VELTRIM_TEST_SCRIPT: script };
  const started = Date.now();
  const child = spawn(probeShell, [], { env, stdio: 'ignore' });
  try {
    for (let i = 0; i < 600; i++) {
      const line = readFileSync(probe, 'utf8').split('\n').find((l) => l.includes('"event":"script"'));
      if (line) return JSON.parse(line).result - started;
      await sleep(10);
    }
    throw new Error('the shell did not report its load event');
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => child.once('exit', r));
    rmSync(home, { recursive: true, force: true });
  }
}

async function webdriver(port, method, path, body) {
  const res = await fetch(`http://127.0.0.1:${port}${path}`, {
    method, headers: { 'Content-Type': 'application/json' }, body: body ? JSON.stringify(body) : undefined });
  const data = await res.json();
  if (!res.ok) throw new Error(`WebDriver ${path}: ${JSON.stringify(data)}`);
  return data.value;
}

async function timeMiniBrowser(driverPort, url) {
  const started = Date.now();
  const session = await webdriver(driverPort, 'POST', '/session', { capabilities: { alwaysMatch: {
    'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } } } });
  const id = session.sessionId;
  try {
    await webdriver(driverPort, 'POST', `/session/${id}/url`, { url });
    const loadEnd = await webdriver(driverPort, 'POST', `/session/${id}/execute/async`, { script: LOAD_END_WEBDRIVER, args: [] });
    return loadEnd - started;
  } finally {
    await webdriver(driverPort, 'DELETE', `/session/${id}`);
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const show = (name, xs) => console.log(`${name.padEnd(12)} median ${median(xs)} ms   runs: ${xs.join(', ')} ms`);

const shellTimes = [];
await timeShell(); // warm the file cache once
for (let i = 0; i < runs; i++) shellTimes.push(await timeShell());
show('shell', shellTimes);

let browserTimes = null;
if (!existsSync(MINIBROWSER)) {
  console.log(`MiniBrowser not found at ${MINIBROWSER}: no comparison`);
} else {
  const server = await serveDist();
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  const driverPort = 4444 + Math.floor(Math.random() * 1000);
  const driver = spawn('WebKitWebDriver', [`--port=${driverPort}`], { stdio: 'ignore' });
  try {
    for (let i = 0; i < 100; i++) {
      try { await fetch(`http://127.0.0.1:${driverPort}/status`); break; } catch { await sleep(50); }
    }
    browserTimes = [];
    await timeMiniBrowser(driverPort, url);
    for (let i = 0; i < runs; i++) browserTimes.push(await timeMiniBrowser(driverPort, url));
    show('MiniBrowser', browserTimes);
    console.log(`ratio        shell / MiniBrowser = ${(median(shellTimes) / median(browserTimes)).toFixed(2)}`);
  } finally {
    driver.kill('SIGTERM');
    server.close();
  }
}

const stripped = join(mkdtempSync(join(tmpdir(), 'veltrim-size-')), 'veltrim');
copyFileSync(releaseShell, stripped);
execFileSync('strip', [stripped]);
const size = statSync(stripped).size;
console.log(`binary       ${size} bytes stripped (${(size / 1024 / 1024).toFixed(2)} MiB) with the embedded front end`);
rmSync(stripped, { force: true });
