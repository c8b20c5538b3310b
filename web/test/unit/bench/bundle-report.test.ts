// The bundle report of `make bench`: it fails the run when a budget is exceeded or when the
// shell's asset table does not carry exactly the built files.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';

const script = fileURLToPath(new URL('../../bench/bundle-size.mjs', import.meta.url));
const folders: string[] = [];

interface Fixture {
  entry?: number;
  style?: number;
  chunk?: number;
  /** Request paths the table leaves out, or names that it holds on top. */
  tableLacks?: string[];
  tableAdds?: string[];
  noTable?: boolean;
}

/** A built front end in a temporary folder and the asset table a shell build would generate. */
function run(fixture: Fixture): { status: number | null; out: string } {
  const root = mkdtempSync(join(tmpdir(), 'bundle-report-'));
  folders.push(root);
  const dist = join(root, 'dist');
  mkdirSync(join(dist, 'assets', 'workers'), { recursive: true });
  // The generator writes every byte outside printable ASCII as an octal escape.
  writeFileSync(join(dist, 'assets', 'workers', '01-女.webp'), 'RIFF');
  const files: Record<string, number> = {
    '/assets/index-a1.js': fixture.entry ?? 100_000,
    '/assets/style-b2.css': fixture.style ?? 40_000,
    '/assets/LedgerView-c3.js': fixture.chunk ?? 300_000,
  };
  writeFileSync(
    join(dist, 'index.html'),
    '<!doctype html><html><head><script type="module" crossorigin src="/assets/index-a1.js"></script>' +
      '<link rel="stylesheet" crossorigin href="/assets/style-b2.css"></head><body><div id="app"></div></body></html>',
  );
  for (const [path, size] of Object.entries(files)) writeFileSync(join(dist, path), 'x'.repeat(size));
  const keys = ['/assets/LedgerView-c3.js', '/assets/index-a1.js', '/assets/style-b2.css', '/assets/workers/01-女.webp', '/index.html']
    .filter((key) => !(fixture.tableLacks ?? []).includes(key))
    .concat(fixture.tableAdds ?? []);
  const table = join(root, 'embedded_assets.cpp');
  if (!fixture.noTable) {
    const octal = (key: string) => [...Buffer.from(key)].map((b) => (b < 0x7f ? String.fromCharCode(b) : `\\${b.toString(8)}`)).join('');
    const rows = keys.map((key, i) => `        {"${octal(key)}", {kAsset${i}, ${100 + i}}},`).join('\n');
    writeFileSync(
      table,
      `}  // namespace\n\n// ${keys.length} files, 1000 bytes stored, 2000 bytes decompressed.\n` +
        `AssetTable embedded_asset_table() {\n    return AssetTable(\n        {\n${rows}\n        },\n`,
    );
  }
  const result = spawnSync(process.execPath, [script, dist, table], { encoding: 'utf8' });
  return { status: result.status, out: result.stdout + result.stderr };
}

afterEach(() => {
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

describe('bundle report', () => {
  it('passes at the budgets, listing every chunk with its stored size', () => {
    const { status, out } = run({ entry: 120_000, style: 49_403 });
    expect(status).toBe(0);
    expect(out).toMatch(/entry\s+\/assets\/index-a1\.js\s+120,000 B\s+\(stored 101 B\)\s+budget 120,000 B/);
    expect(out).toMatch(/chunk\s+\/assets\/LedgerView-c3\.js\s+300,000 B\s+\(stored 100 B\)/);
    expect(out).toContain('asset table: 5 files (web/dist: 5)');
  });

  it.each<[string, Fixture, string]>([
    ['an entry script one byte over', { entry: 120_001 }, 'entry /assets/index-a1.js is 120,001 B, over its budget of 120,000 B'],
    ['a style sheet one byte over', { style: 49_404 }, 'style /assets/style-b2.css is 49,404 B, over its budget of 49,403 B'],
    ['a table without a chunk', { tableLacks: ['/assets/LedgerView-c3.js'] }, 'asset table lacks /assets/LedgerView-c3.js'],
    ['a table with a stale file', { tableAdds: ['/assets/old-d4.js'] }, 'asset table holds /assets/old-d4.js'],
    ['a named table that is missing', { noTable: true }, 'embedded_assets.cpp is missing'],
  ])('fails on %s', (_name, fixture, message) => {
    const { status, out } = run(fixture);
    expect(status).toBe(1);
    const failures = out.split('\n').filter((line) => line.startsWith('bundle: FAIL '));
    expect(failures).toHaveLength(1);
    expect(failures[0]).toContain(message);
  });
});
