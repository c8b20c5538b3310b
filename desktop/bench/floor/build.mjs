// Builds the floor page into a folder: node desktop/bench/floor/build.mjs OUT_DIR
import { build } from 'esbuild';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) throw new Error('usage: build.mjs OUT_DIR');
mkdirSync(out, { recursive: true });
await build({ entryPoints: [join(here, 'floor.ts')], bundle: true, format: 'esm', outfile: join(out, 'floor.js'), logLevel: 'warning' });
copyFileSync(join(here, 'index.html'), join(out, 'index.html'));
// The odometer's own rules, as the component scopes them, then the figures' settings of the card.
const component = readFileSync(join(here, '../../../web/src/ui/clock/Odometer.svelte'), 'utf8');
const style = /<style>([\s\S]*?)<\/style>/.exec(component)[1].replace(/:global\(([^)]*)\)/g, '$1');
writeFileSync(join(out, 'floor.css'), style + readFileSync(join(here, 'floor.css'), 'utf8'));
