// The layers' boundaries, read from the code of every source file: the screens never reach the
// key-value adapter, the key names or the REST client; the sync layer reaches the store only
// through its index and never names a key of the store's records; the engine imports nothing
// outside itself; only the page's entry takes the adapter, which the store's index does not hand
// out; nothing outside the store can set a store (no store module exports a writable one, and
// only the store reaches its publisher); and only the page's entry starts the layers.
import { readFileSync, readdirSync } from 'node:fs';
import { posix } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { ACCOUNT_SCOPED_KEYS, STORAGE_KEYS } from '../../src/store/keys';

const srcRoot = fileURLToPath(new URL('../../src/', import.meta.url));

/** What an import names: a module of the source tree (its path from the source root, without
 * extension, a folder's index as the folder) or a package. */
interface Target {
  module: string;
  isPackage: boolean;
}

/** The code of a file: a component's script blocks, a module whole. */
function scriptOf(path: string, source: string): string {
  if (!path.endsWith('.svelte')) return source;
  return [...source.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/g)].map((block) => block[1]).join('\n');
}

/** Every module a file imports or re-exports, statically or dynamically. */
function importsOf(path: string, source: string): Target[] {
  const { importedFiles } = ts.preProcessFile(scriptOf(path, source), true, true);
  return importedFiles.map(({ fileName }) => {
    if (!fileName.startsWith('.')) return { module: fileName, isPackage: true };
    const resolved = posix.normalize(posix.join(posix.dirname(path), fileName));
    return { module: resolved.replace(/\.(ts|svelte|js)$/, '').replace(/\/index$/, ''), isPackage: false };
  });
}

/** The module a file is, as an import of it resolves. */
function moduleOf(path: string): string {
  return path.replace(/\.(ts|svelte)$/, '').replace(/\/index$/, '');
}

const RULES: Record<string, (from: string, target: Target) => boolean> = {
  'the screens never reach the adapter, the key names or the REST client': (from, { module }) =>
    from.startsWith('ui/') && ['store/local-store', 'store/keys', 'sync/api'].includes(module),
  'the sync layer reaches the store only through its index': (from, { module }) =>
    from.startsWith('sync/') && module.startsWith('store/'),
  'the engine imports nothing outside itself': (from, { module, isPackage }) =>
    from.startsWith('engine/') && (isPackage || !module.startsWith('engine/')),
  'only the entry takes the adapter': (from, { module }) =>
    module === 'store/local-store' && !from.startsWith('store/') && from !== 'main.ts',
  "only the store reaches its publisher": (from, { module }) => module === 'store/publish' && !from.startsWith('store/'),
};

const RECORD_KEYS_RULE = "the sync layer never names a key of the store's records";
const WRITABLE_RULE = 'no store module exports a writable store';
const WIRING_RULE = 'only the entry starts the layers';

/** The names of the store's record keys, and the keys themselves. */
const RECORD_KEY_NAMES = new Set(['STORAGE_KEYS', 'PARAMS_RECOVERY_BACKUP_KEY', 'MANUAL_WORK_HISTORY_KEY', 'ACCOUNT_SCOPED_KEYS']);
const RECORD_KEYS = new Set<string>([...ACCOUNT_SCOPED_KEYS, ...Object.values(STORAGE_KEYS)]);
/** The layers' start functions, which the page's entry alone calls. */
const LAYER_STARTS = new Set(['startStore', 'startSync']);

/** Every node of a file's code, depth first. */
function nodesOf(path: string, source: string): ts.Node[] {
  const file = ts.createSourceFile(path, scriptOf(path, source), ts.ScriptTarget.Latest, true);
  const nodes: ts.Node[] = [];
  const visit = (node: ts.Node): void => {
    nodes.push(node);
    ts.forEachChild(node, visit);
  };
  visit(file);
  return nodes;
}

/** True for an identifier or text of a record key: a key name of the store's, or a key's own text. */
function namesRecordKey(node: ts.Node): boolean {
  if (ts.isIdentifier(node)) return RECORD_KEY_NAMES.has(node.text);
  if (ts.isStringLiteralLike(node) || ts.isTemplateHead(node) || ts.isTemplateMiddle(node) || ts.isTemplateTail(node)) {
    return RECORD_KEYS.has(node.text);
  }
  return false;
}

function isExported(node: ts.Node): boolean {
  return ts.canHaveModifiers(node) && (ts.getModifiers(node) ?? []).some((m) => m.kind === ts.SyntaxKind.ExportKeyword);
}

/** True when the file exports a store made by `writable`, declared so or exported by name. */
function exportsWritable(nodes: ts.Node[]): boolean {
  const writables = new Set<string>();
  let exportedAtOnce = false;
  for (const node of nodes) {
    if (!ts.isVariableDeclaration(node) || !ts.isIdentifier(node.name) || !node.initializer) continue;
    const init = node.initializer;
    if (!ts.isCallExpression(init) || !ts.isIdentifier(init.expression) || init.expression.text !== 'writable') continue;
    writables.add(node.name.text);
    if (isExported(node.parent.parent)) exportedAtOnce = true;
  }
  const exportedByName = nodes.some(
    (node) =>
      (ts.isExportSpecifier(node) && !node.parent.parent.moduleSpecifier && writables.has((node.propertyName ?? node.name).text)) ||
      (ts.isExportAssignment(node) && ts.isIdentifier(node.expression) && writables.has(node.expression.text)),
  );
  return exportedAtOnce || exportedByName;
}

/** True when the code calls a layer's start (plainly or as a member of a module). */
function startsALayer(nodes: ts.Node[]): boolean {
  return nodes.some((node) => {
    if (!ts.isCallExpression(node)) return false;
    const callee = node.expression;
    const name = ts.isIdentifier(callee) ? callee.text : ts.isPropertyAccessExpression(callee) ? callee.name.text : '';
    return LAYER_STARTS.has(name);
  });
}

const INDEX_RULE = "the store's index does not hand out the adapter";

/** True when the store's index re-exports the adapter or its whole module. */
function indexHandsOutAdapter(source: string): boolean {
  const adapter = /export\s*\*\s*(as\s+\w+\s*)?from\s*['"]\.\/local-store['"]/.test(source);
  const named = [...source.matchAll(/export\s*(type\s*)?\{([^}]*)\}\s*from\s*['"]\.\/local-store['"]/g)];
  return adapter || named.some((match) => /(^|[\s,])localStore\b/.test(match[2]));
}

/** The rules a file breaks, each once, with the module that breaks it. */
function broken(path: string, source: string): string[] {
  const found = new Set<string>();
  for (const target of importsOf(path, source)) {
    for (const [rule, breaks] of Object.entries(RULES)) if (breaks(path, target)) found.add(`${rule}: ${target.module}`);
  }
  if (moduleOf(path) === 'store' && indexHandsOutAdapter(source)) found.add(INDEX_RULE);
  const nodes = nodesOf(path, source);
  if (path.startsWith('sync/') && nodes.some(namesRecordKey)) found.add(RECORD_KEYS_RULE);
  if (path.startsWith('store/') && exportsWritable(nodes)) found.add(WRITABLE_RULE);
  if (path !== 'main.ts' && startsALayer(nodes)) found.add(WIRING_RULE);
  return [...found];
}

describe('the checker', () => {
  it.each<[string, string, string, string[]]>([
    ['a screen importing the store index', 'ui/clock/A.svelte', `<script lang="ts">import { params } from '../../store';</script>`, []],
    ['a screen importing the sync index', 'ui/params/a.ts', `import { signOut } from '../../sync';`, []],
    [
      'a screen importing the adapter',
      'ui/clock/a.ts',
      `import { localStore } from '../../store/local-store';`,
      [
        'the screens never reach the adapter, the key names or the REST client: store/local-store',
        'only the entry takes the adapter: store/local-store',
      ],
    ],
    [
      "a component's module script importing the key names",
      'ui/frame/A.svelte',
      `<script module lang="ts">\n  import { STORAGE_KEYS } from '../../store/keys.ts';\n</script>\n<p>import x from '../../store/keys'</p>`,
      ['the screens never reach the adapter, the key names or the REST client: store/keys'],
    ],
    [
      'a screen importing a type of the REST client',
      'ui/params/a.ts',
      `import type {\n  ApiResult,\n} from '../../sync/api';`,
      ['the screens never reach the adapter, the key names or the REST client: sync/api'],
    ],
    ['the sync layer importing the store index', 'sync/a.ts', `import { isWishList } from '../store';\nimport { b } from '../store/index';`, []],
    ['the sync layer naming a store module in a comment only', 'sync/a.ts', `// not: import { x } from '../store/keys'\nconst t = "from '../store/keys'";`, []],
    [
      'the sync layer re-exporting a store module',
      'sync/a.ts',
      `export { STORAGE_KEYS } from '../store/keys';`,
      ['the sync layer reaches the store only through its index: store/keys', RECORD_KEYS_RULE],
    ],
    [
      'the sync layer loading a store module on demand',
      'sync/a.ts',
      `const load = () => import('../store/wish');`,
      ['the sync layer reaches the store only through its index: store/wish'],
    ],
    [
      'the sync layer importing the adapter',
      'sync/a.ts',
      `import type { DeviceStore } from '../store/local-store';`,
      [
        'the sync layer reaches the store only through its index: store/local-store',
        'only the entry takes the adapter: store/local-store',
      ],
    ],
    ['the engine importing itself', 'engine/a.ts', `import { pad2 } from './dates';\nexport * from './money';`, []],
    ['the engine importing the store', 'engine/a.ts', `import { jsonCopy } from '../store/json-copy';`, ['the engine imports nothing outside itself: store/json-copy']],
    ['the engine importing a package', 'engine/a.ts', `import { writable } from 'svelte/store';`, ['the engine imports nothing outside itself: svelte/store']],
    ['the entry taking the adapter', 'main.ts', `import { localStore } from './store/local-store';`, []],
    ['a store module taking the adapter', 'store/stores.ts', `import type { KeyValueStore } from './local-store';`, []],
    ['the store index handing out types of the adapter', 'store/index.ts', `export { parseStoredText, type DeviceStore } from './local-store';`, []],
    ['the store index handing out the whole adapter module', 'store/index.ts', `export * from './local-store';`, [INDEX_RULE]],
    ['the store index handing out the adapter by name', 'store/index.ts', `export {\n  parseStoredText,\n  localStore,\n} from './local-store';`, [INDEX_RULE]],
    ['the sync layer reading a record through the port', 'sync/a.ts', `const log = syncRecords().stored('workLog');\nstore.get('wish_ids:' + id);`, []],
    ['the sync layer importing the record keys', 'sync/a.ts', `import { STORAGE_KEYS } from '../store';`, [RECORD_KEYS_RULE]],
    ['the sync layer naming a record key of the store module', 'sync/a.ts', `import * as store from '../store';\nstore.PARAMS_RECOVERY_BACKUP_KEY;`, [RECORD_KEYS_RULE]],
    ['the sync layer writing a record under its key', 'sync/a.ts', `syncStorage().set("work_log", {});`, [RECORD_KEYS_RULE]],
    ['the sync layer reading a record under its key in a template', 'sync/a.ts', 'syncStorage().get(`salary_params`);', [RECORD_KEYS_RULE]],
    ['the sync layer naming a record key in a comment only', 'sync/a.ts', `// the pull reads 'wishlist' through the port\nconst wishes = 1;`, []],
    ['a store module exporting a read-only store', 'store/a.ts', `const inner = writable(0);\nexport const count = readonly(inner);`, []],
    ['a store module exporting a writable store', 'store/a.ts', `import { writable } from 'svelte/store';\nexport const count = writable(0);`, [WRITABLE_RULE]],
    ['a store module exporting a typed writable store', 'store/a.ts', `export const count = writable<number>(0), other = 1;`, [WRITABLE_RULE]],
    ['a store module exporting a writable store by name', 'store/a.ts', `const count = writable(0);\nexport { count as total };`, [WRITABLE_RULE]],
    ['a component outside the store reaching the publisher', 'ui/clock/A.svelte', `<script lang="ts">import { publishTheme } from '../../store/publish';</script>`, [
      'only the store reaches its publisher: store/publish',
    ]],
    ['a store module reaching the publisher', 'store/stores.ts', `import { publishParams } from './publish';`, []],
    ['the entry starting the layers', 'main.ts', `startSync(startStore(localStore, queue));`, []],
    ['a screen starting the store', 'ui/frame/a.ts', `store.startStore(localStore);`, [WIRING_RULE]],
    ['the sync layer starting itself', 'sync/a.ts', `export function startSync(port) {}\nstartSync(port);`, [WIRING_RULE]],
    ['a layer declaring its start', 'store/connect.ts', `export function startStore(storage, queue) { started = storage; }`, []],
  ])('%s', (_name, path, source, rules) => {
    expect(broken(path, source)).toEqual(rules);
  });
});

/** Every .ts and .svelte file of the source tree, as paths from its root. */
function sourceFiles(dir = srcRoot, prefix = ''): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    if (entry.isDirectory()) return sourceFiles(`${dir}${entry.name}/`, `${prefix}${entry.name}/`);
    return /\.(ts|svelte)$/.test(entry.name) ? [`${prefix}${entry.name}`] : [];
  });
}

describe('the source tree', () => {
  const files = sourceFiles();

  it('has files of every layer to check', () => {
    for (const layer of ['engine/', 'store/', 'sync/', 'ui/']) expect(files.some((path) => path.startsWith(layer)), layer).toBe(true);
    expect(files).toContain('main.ts');
    expect(files).toContain('store/index.ts');
  });

  it('breaks no boundary', () => {
    const found = files.flatMap((path) => broken(path, readFileSync(`${srcRoot}${path}`, 'utf8')).map((rule) => `${path}: ${rule}`));
    expect(found).toEqual([]);
  });
});
