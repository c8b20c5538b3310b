// Prints the sizes of the built entry script and style sheet beside their budgets.
// Run after `npm run build`; nothing is asserted.
import { readdirSync, statSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const assets = fileURLToPath(new URL('../../dist/assets/', import.meta.url));
const BUDGETS = { js: 154_608, css: 49_403 };

for (const name of readdirSync(assets)) {
  const ext = name.split('.').pop();
  if (!name.startsWith('index-') || !(ext in BUDGETS)) continue;
  const size = statSync(assets + name).size;
  const share = ((size / BUDGETS[ext]) * 100).toFixed(1);
  console.log(`bundle: ${name} ${size} bytes of ${BUDGETS[ext]} (${share} % of its budget)`);
}
