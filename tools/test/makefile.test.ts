// What the Makefile remakes: the repository's Makefile in a small copy of the tree, with
// stand-ins for tools/setup.sh, npm and cmake that only write down that they ran.
import { afterEach, describe, expect, test } from 'vitest';
import { spawn } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = fileURLToPath(new URL('../../', import.meta.url));
const folders: string[] = [];

afterEach(() => {
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

const SOURCES = [
  'package-lock.json',
  'config/build.json',
  'web/index.html',
  'web/vite.config.ts',
  'web/tsconfig.json',
  'web/src/main.ts',
  'web/src/ui/App.svelte',
  'web/public/assets/workers/office/01-女-a.webp',
];
const OUTPUTS = ['node_modules/.veltrim-setup-stamp', 'web/dist/index.html'];

function write(path: string, text: string, mode = 0o644): void {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
  chmodSync(path, mode);
}

/** The tree: every source an hour old, and programs that append their command line to `calls`. */
function sandbox(): { root: string; bin: string } {
  const root = mkdtempSync(join(tmpdir(), 'veltrim-make-'));
  const bin = mkdtempSync(join(tmpdir(), 'veltrim-make-bin-'));
  folders.push(root, bin);
  copyFileSync(join(repoRoot, 'Makefile'), join(root, 'Makefile'));
  for (const file of SOURCES) write(join(root, file), '{}\n');
  write(join(root, 'tools/setup.sh'), '[ "${1:-}" = --check-node ] && exit 0\necho setup >> calls\nmkdir -p node_modules\n');
  write(join(bin, 'npm'), '#!/bin/bash\necho "npm $*" >> calls\nmkdir -p web/dist\necho built > web/dist/index.html\n', 0o755);
  for (const name of ['cmake', 'npx']) write(join(bin, name), `#!/bin/bash\necho "${name} $1" >> calls\n`, 0o755);
  settle(root);
  return { root, bin };
}

function settle(root: string): void {
  const ago = (minutes: number) => new Date(Date.now() - minutes * 60_000);
  for (const entry of readdirSync(root, { recursive: true, withFileTypes: true })) {
    if (entry.isFile()) utimesSync(join(entry.parentPath, entry.name), ago(60), ago(60));
  }
  for (const file of OUTPUTS) if (existsSync(join(root, file))) utimesSync(join(root, file), ago(30), ago(30));
}

function make(root: string, bin: string, goal: string): Promise<{ status: number | null; stderr: string }> {
  return new Promise((resolve, reject) => {
    // stdin closed: bash reads the system's bashrc when its input is a socket, as node's pipes are.
    const child = spawn('make', [goal], { cwd: root, env: { PATH: `${bin}:/usr/bin:/bin`, HOME: root }, stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
    child.once('error', reject);
    child.once('close', (status) => resolve({ status, stderr }));
  });
}

const SETUP = 'setup';
const BUILD = 'npm run';
const CMAKE = ['cmake -S', 'cmake --build'];

// Steps in order, on one tree: what is changed before the goal runs, and what runs for it.
const STEPS: [string, (root: string) => void, string, string[]][] = [
  ['a fresh tree: the packages, the front end and the shell', () => {}, 'desktop', [SETUP, BUILD, ...CMAKE]],
  ['nothing changed: only cmake, which has its own incremental build', () => {}, 'desktop', CMAKE],
  ['a web source changed: the front end, not the packages', (r) => touch(r, 'web/src/main.ts'), 'desktop', [BUILD, ...CMAKE]],
  ['a new web source', (r) => write(join(r, 'web/src/ui/Added.svelte'), '<p></p>\n'), 'desktop', [BUILD, ...CMAKE]],
  ['a public asset changed', (r) => touch(r, 'web/public/assets/workers/office/01-女-a.webp'), 'web', [BUILD]],
  ['the build settings changed', (r) => touch(r, 'config/build.json'), 'web', [BUILD]],
  ['the setup script changed: the packages, not the front end', (r) => touch(r, 'tools/setup.sh'), 'desktop', [SETUP, ...CMAKE]],
  ['the lock file changed: the packages and the front end', (r) => touch(r, 'package-lock.json'), 'desktop', [SETUP, BUILD, ...CMAKE]],
  ['a test layer with everything current: no package check', () => {}, 'test-check', ['npx tsc', 'npx svelte-check']],
  ['node_modules removed: the packages again', (r) => rmSync(join(r, 'node_modules'), { recursive: true }), 'test-unit', [SETUP, 'npx vitest', 'npx vitest']],
  ['the front end built elsewhere removed: built again', (r) => rmSync(join(r, 'web/dist'), { recursive: true }), 'web', [BUILD]],
];

function touch(root: string, file: string): void {
  const now = new Date();
  utimesSync(join(root, file), now, now);
}

describe('make remakes only what changed', () => {
  test('each step runs the package check, the front-end build and cmake only when needed', async () => {
    const { root, bin } = sandbox();
    for (const [what, change, goal, expected] of STEPS) {
      change(root);
      const result = await make(root, bin, goal);
      expect(result.stderr, what).toBe('');
      expect(result.status, what).toBe(0);
      const calls = existsSync(join(root, 'calls')) ? readFileSync(join(root, 'calls'), 'utf8').trim().split('\n') : [];
      expect(calls.map((line) => expected.find((prefix) => line.startsWith(prefix)) ?? line), what).toEqual(expected);
      rmSync(join(root, 'calls'), { force: true });
      // Everything is current now: sources an hour old, what make wrote half an hour old, so
      // that the next change is the one newer file.
      settle(root);
    }
  }, 60_000);
});
