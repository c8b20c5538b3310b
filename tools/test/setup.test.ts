// tools/setup.sh and the Makefile on a machine without a usable Node.js, and the stages that
// setup reports, run on a PATH of stand-in programs that hides the real ones.
import { afterEach, describe, expect, test } from 'vitest';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = fileURLToPath(new URL('../../', import.meta.url));
const BASH = '/bin/bash';
const folders: string[] = [];

afterEach(() => {
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

function which(name: string): string {
  const found = spawnSync(BASH, ['-c', `command -v ${name}`], { encoding: 'utf8' }).stdout.trim();
  if (!found) throw new Error(`${name} is not installed`);
  return found;
}

/** A folder of programs for PATH: real ones linked in by name, stand-ins written as scripts. */
function binFolder(real: string[], scripts: Record<string, string>): string {
  const bin = mkdtempSync(join(tmpdir(), 'veltrim-setup-bin-'));
  folders.push(bin);
  for (const name of real) symlinkSync(which(name), join(bin, name));
  for (const [name, body] of Object.entries(scripts)) {
    writeFileSync(join(bin, name), `#!${BASH}\n${body}\n`);
    chmodSync(join(bin, name), 0o755);
  }
  return bin;
}

/** A copy of the repository's setup script with a lock file, where it may install (pretend) freely. */
function sandbox(): string {
  const root = mkdtempSync(join(tmpdir(), 'veltrim-setup-'));
  folders.push(root);
  mkdirSync(join(root, 'tools'));
  mkdirSync(join(root, 'node_modules'));
  copyFileSync(join(repoRoot, 'tools/setup.sh'), join(root, 'tools/setup.sh'));
  writeFileSync(join(root, 'package-lock.json'), '{"lockfileVersion":3}\n');
  return root;
}

/** Runs a program with only `bin` on PATH (without blocking the test runner meanwhile). */
function run(command: string, args: string[], cwd: string, bin: string): Promise<{ status: number | null; stdout: string; stderr: string }> {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { cwd, env: { PATH: bin, HOME: cwd } });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk: Buffer) => (stdout += chunk.toString()));
    child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
    child.once('error', reject);
    child.once('close', (status) => resolve({ status, stdout, stderr }));
  });
}

// Each case runs a few dozen small processes, slow on a busy machine.
const SLOW = 90_000;

const node = (version: string) => ({ node: `echo ${version}` });
const NPM = { npm: 'echo "npm $*"; echo "added 1 package in 1s"' };
const HINT = /Install Node\.js 20 or newer together with npm .*https:\/\/nodejs\.org\//;

describe('without a usable Node.js', () => {
  test.each([
    ['no Node.js', {}, /^setup: Node\.js is not installed\. /],
    ['Node.js 18', { ...node('v18.19.0'), ...NPM }, /^setup: Node\.js v18\.19\.0 is too old; version 20 or newer is needed\. /],
    ['Node.js 8', { ...node('v8.17.0'), ...NPM }, /^setup: Node\.js v8\.17\.0 is too old; /],
    ['a node that prints no version', { ...node(''), ...NPM }, /^setup: cannot tell which Node\.js this is /],
    ['Node.js 20 without npm', node('v20.0.0'), /^setup: npm is not installed \(Node\.js v20\.0\.0 is\)\. /],
  ])('%s: setup stops at once and says what to install', async (_name, scripts, message) => {
    const root = sandbox();
    // dpkg-query and apt-get are there to show that nothing gets that far.
    const bin = binFolder(['dirname'], { ...scripts, 'dpkg-query': 'echo dpkg-query >> calls', 'apt-get': 'echo apt-get >> calls' });
    const result = await run(BASH, ['tools/setup.sh'], root, bin);
    expect(result.status).toBe(1);
    expect(result.stderr).toMatch(message);
    expect(result.stderr).toMatch(HINT);
    expect(result.stdout).toBe('');
    expect(existsSync(join(root, 'calls'))).toBe(false);
  }, SLOW);

  test.each([
    ['no Node.js', {}, 'setup: Node.js is not installed.'],
    ['Node.js 18', { ...node('v18.19.0'), ...NPM }, 'setup: Node.js v18.19.0 is too old'],
  ])('%s: make stops before any target with the same message', async (_name, scripts, message) => {
    const bin = binFolder(['bash', 'make', 'dirname'], scripts);
    for (const goal of [[], ['service'], ['test-unit']]) {
      const result = await run('make', ['-n', ...goal], repoRoot, bin);
      expect(result.status).toBe(2);
      expect(result.stderr).toContain(message);
      expect(result.stdout).toBe('');
    }
    // Cleaning needs no Node.js.
    expect((await run('make', ['-n', 'clean'], repoRoot, bin)).status).toBe(0);
  }, SLOW);

  test('Node.js 20 with npm passes the check', async () => {
    const bin = binFolder(['dirname'], { ...node('v20.11.1'), ...NPM });
    const result = await run(BASH, ['tools/setup.sh', '--check-node'], sandbox(), bin);
    expect([result.status, result.stdout, result.stderr]).toEqual([0, '', '']);
  }, SLOW);
});

describe('on a fresh machine', () => {
  test('each stage says what it installs, and apt and npm show their progress', async () => {
    const root = sandbox();
    const bin = binFolder(['dirname', 'grep', 'cmp', 'cp'], {
      ...node('v22.3.0'),
      ...NPM,
      id: 'echo 0',
      // Only the German locale is not compiled yet.
      locale: 'printf "C\\nC.utf8\\nPOSIX\\n"',
      localedef: 'echo "localedef $*"',
      // Only the picture tools are missing.
      'dpkg-query': 'case "$*" in *librsvg2-bin*|*webp*) exit 1;; *) echo "install ok installed";; esac',
      'apt-get': 'echo "apt-get $*"; [ "$1" = update ] || { echo "Get:1 http://deb.debian.org/debian bookworm/main amd64 webp"; echo "Setting up webp"; }',
    });
    const result = await run(BASH, ['tools/setup.sh'], root, bin);
    expect(result.stderr).toBe('');
    expect(result.status).toBe(0);
    const lines = result.stdout.trim().split('\n');
    expect(lines[0]).toMatch(/^setup: Debian packages: installing 2 of [0-9]+: librsvg2-bin webp$/);
    expect(lines[1]).toMatch(/^setup: Debian packages: apt-get .*several minutes.*progress follows$/);
    expect(lines.slice(2, 6)).toEqual([
      'apt-get update -q',
      'apt-get install -y -q --no-install-recommends librsvg2-bin webp',
      'Get:1 http://deb.debian.org/debian bookworm/main amd64 webp',
      'Setting up webp',
    ]);
    expect(lines.slice(6)).toEqual([
      'setup: Debian packages: done',
      'setup: locale de_DE.UTF-8: compiling it (localedef)',
      'localedef -i de_DE -f UTF-8 de_DE.UTF-8',
      'setup: locale de_DE.UTF-8: done',
      'setup: npm packages: installing the versions in package-lock.json (npm ci)',
      'npm ci --no-audit --no-fund',
      'added 1 package in 1s',
      'setup: npm packages: done',
    ]);
    expect(readFileSync(join(root, 'node_modules/.veltrim-lock-stamp'), 'utf8')).toBe('{"lockfileVersion":3}\n');

    // Run again, everything is present: nothing to say.
    const quiet = await run(BASH, ['tools/setup.sh'], root, binFolder(['dirname', 'grep', 'cmp', 'cp'], {
      ...node('v22.3.0'),
      ...NPM,
      'dpkg-query': 'echo "install ok installed"',
      id: 'echo 0',
      locale: 'printf "C\\nC.utf8\\nde_DE.utf8\\n"',
    }));
    expect([quiet.status, quiet.stdout, quiet.stderr]).toEqual([0, '', '']);
  }, SLOW);
});
