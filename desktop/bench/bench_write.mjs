// Big-write benchmark of the shell: the time the page waits for a 50 MB
// "plugin:fs|write_text_file" and the longest stall of the shell's main loop meanwhile (goal:
// under 50 ms), alternating with a 1-byte write as the peer that shows the loop's own floor.
// Run under an X server with the probe build (make bench-shell uses xvfb-run):
//   node desktop/bench/bench_write.mjs <probe build of the shell> [runs]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, rmSync, statSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [shell, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 5);
const BIG = 50 * 1000 * 1000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const script = (size) => `
  const bytes = new Uint8Array(${size});
  for (let i = 0; i < bytes.length; i++) bytes[i] = 97 + (i % 26);
  const ipc = window.__VELTRIM_IPC__;
  const path = await ipc.invoke('plugin:dialog|save', { options: { title: 'bench' } });
  const start = performance.now();
  await ipc.invoke('plugin:fs|write_text_file', bytes, { headers: { path: encodeURIComponent(path) } });
  return { ms: performance.now() - start };`;

const groupAlive = (pid) => {
  try {
    process.kill(-pid, 0);
    return true;
  } catch {
    return false;
  }
};
async function endGroup(pid) {
  for (let i = 0; i < 50 && groupAlive(pid); i++) await sleep(100);
  if (groupAlive(pid)) process.kill(-pid, 'SIGKILL');
  for (let i = 0; i < 50 && groupAlive(pid); i++) await sleep(100);
}

async function once(size) {
  const home = mkdtempSync(join(tmpdir(), 'veltrim-bench-write-'));
  const probe = join(home, 'probe.jsonl');
  const target = join(home, 'out.txt');
  writeFileSync(probe, '');
  writeFileSync(join(home, 'script.js'), script(size));
  // A process group of its own, so that the engine's helper processes end with the shell.
  const child = spawn(shell, [], {
    stdio: 'ignore',
    detached: true,
    env: {
      ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
      XDG_CONFIG_HOME: join(home, 'config'), VELTRIM_TEST_PROBE: probe, VELTRIM_TEST_SCRIPT: join(home, 'script.js'),
      VELTRIM_TEST_SAVE_ANSWER: target, VELTRIM_TEST_STALLS: '1',
    },
  });
  try {
    for (let i = 0; i < 1200; i++) {
      const line = readFileSync(probe, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l))
        .find((e) => e.event === 'script');
      if (line) {
        if (line.error) throw new Error(line.error);
        const written = existsSync(target) ? statSync(target).size : -1;
        if (written !== size) throw new Error(`wrote ${written} bytes, not ${size}`);
        return { ms: line.result.ms, stall: line.longestStallMs };
      }
      await sleep(100);
    }
    throw new Error('no answer from the shell');
  } finally {
    const exited = child.exitCode !== null || child.signalCode !== null ? Promise.resolve() : new Promise((r) => child.once('exit', r));
    child.kill('SIGTERM');
    await exited;
    // The web and network processes outlive the shell for a moment and still write into its
    // folders: the folder goes once the whole group has gone.
    await endGroup(child.pid);
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { big: [], small: [] };
for (let i = 0; i < runs; i++) {
  results.big.push(await once(BIG));
  results.small.push(await once(1));
}
for (const [name, label] of [['big', '50 MB write'], ['small', '1-byte write']]) {
  const r = results[name];
  console.log(`${label.padEnd(13)} median time ${median(r.map((x) => x.ms)).toFixed(0)} ms, ` +
    `median longest main-loop stall ${median(r.map((x) => x.stall)).toFixed(1)} ms ` +
    `(stalls: ${r.map((x) => x.stall.toFixed(1)).join(', ')})`);
}
const stall = median(results.big.map((x) => x.stall));
console.log(`50 MB write: longest main-loop stall ${stall.toFixed(1)} ms, goal under 50 ms: ${stall < 50 ? 'met' : 'NOT met'}`);
