// The size of every file the build puts under web/dist/assets (the entry script and the style
// sheet against their budgets, every on-demand chunk beside them) and the shell's embedded asset
// table: how much it stores, and whether it carries exactly the files of web/dist.
//   node web/test/bench/bundle-size.mjs [dist folder] [generated embedded_assets.cpp]
// Exits with 1 when a budget is exceeded, when the table misses a file of web/dist or holds one
// that is not there, or when a table named on the command line is missing. Without a table
// named, it looks in the default shell build and only reports when there is none.
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const dist = process.argv[2] ?? fileURLToPath(new URL('../../dist/', import.meta.url));
const tableNamed = process.argv[3] !== undefined;
const tablePath = process.argv[3] ?? fileURLToPath(new URL('../../../build/desktop/generated/embedded_assets.cpp', import.meta.url));
const BUDGETS = { entry: 120_000, style: 49_403 };

/** Every file under a folder, as the shell's request paths ("/assets/x.js"). */
function filesUnder(dir) {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...filesUnder(path));
    else if (entry.isFile()) out.push('/' + relative(dist, path).split(sep).join('/'));
  }
  return out;
}

/** A C string literal's text: escaped quotes and backslashes, bytes written as three octal digits. */
function decodeCString(body) {
  const bytes = [];
  for (let i = 0; i < body.length; i++) {
    if (body[i] !== '\\') {
      bytes.push(...Buffer.from(body[i], 'utf8'));
    } else if (/[0-7]{3}/.test(body.slice(i + 1, i + 4))) {
      bytes.push(Number.parseInt(body.slice(i + 1, i + 4), 8));
      i += 3;
    } else {
      bytes.push(body.charCodeAt(++i));
    }
  }
  return Buffer.from(bytes).toString('utf8');
}

/** The request paths and stored sizes of the generated asset table, with its summary line. */
function readTable(path) {
  const text = readFileSync(path, 'utf8');
  const stored = new Map();
  for (const match of text.matchAll(/\{"((?:[^"\\]|\\.)*)", \{kAsset\d+, (\d+)\}\}/g)) {
    stored.set(decodeCString(match[1]), Number(match[2]));
  }
  const summary = /\/\/ (\d+) files, (\d+) bytes stored, (\d+) bytes decompressed\./.exec(text);
  return { stored, summary };
}

const html = readFileSync(join(dist, 'index.html'), 'utf8');
const entries = [...html.matchAll(/<script[^>]*type="module"[^>]*src="([^"]+)"/g)].map((m) => m[1]);
const styles = [...html.matchAll(/<link[^>]*rel="stylesheet"[^>]*href="([^"]+)"/g)].map((m) => m[1]);
const files = filesUnder(dist).sort();
const code = files.filter((f) => f.endsWith('.js') || f.endsWith('.css'));

const failures = [];
if (entries.length !== 1) failures.push(`index.html names ${entries.length} entry scripts, expected one`);
if (styles.length !== 1) failures.push(`index.html names ${styles.length} style sheets, expected one`);

const table = existsSync(tablePath) ? readTable(tablePath) : null;
const fmt = (n) => n.toLocaleString('en-US');
const pad = (s, n) => s.padEnd(n);

console.log(`bundle: ${code.length} scripts and style sheets in web/dist/assets`);
for (const file of code) {
  const size = statSync(join(dist, file)).size;
  const kind = entries.includes(file) ? 'entry' : styles.includes(file) ? 'style' : file.endsWith('.css') ? 'style (chunk)' : 'chunk';
  const budget = BUDGETS[kind];
  const stored = table?.stored.get(file);
  let line = `  ${pad(kind, 13)} ${pad(file, 40)} ${fmt(size).padStart(8)} B`;
  if (stored !== undefined) line += `  (stored ${fmt(stored)} B)`;
  if (budget !== undefined) {
    const share = ((size / budget) * 100).toFixed(1);
    const over = size > budget;
    line += `  budget ${fmt(budget)} B, ${share} %${over ? '  OVER BUDGET' : ''}`;
    if (over) failures.push(`${kind} ${file} is ${fmt(size)} B, over its budget of ${fmt(budget)} B`);
  }
  console.log(line);
}

if (!table) {
  console.log(`asset table: ${tablePath} not found (build the shell to check it)`);
  if (tableNamed) failures.push(`asset table ${tablePath} is missing`);
} else {
  const missing = files.filter((f) => !table.stored.has(f));
  const extra = [...table.stored.keys()].filter((f) => !files.includes(f));
  const [, count, stored, raw] = table.summary ?? [];
  console.log(
    `asset table: ${table.stored.size} files (web/dist: ${files.length}), ` +
      (table.summary ? `${fmt(Number(stored))} B stored of ${fmt(Number(raw))} B; summary line says ${count} files` : 'no summary line'),
  );
  for (const f of missing) failures.push(`asset table lacks ${f}`);
  for (const f of extra) failures.push(`asset table holds ${f}, which web/dist does not`);
  if (table.summary && Number(count) !== table.stored.size) failures.push('asset table summary does not match its entries');
}

for (const failure of failures) console.error(`bundle: FAIL ${failure}`);
if (failures.length > 0) process.exit(1);
console.log('bundle: every budget met' + (table ? ' and the asset table carries every file of web/dist' : ''));
