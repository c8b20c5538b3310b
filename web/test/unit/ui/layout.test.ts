import { readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const srcRoot = fileURLToPath(new URL('../../../src/', import.meta.url));
const uiRoot = `${srcRoot}ui/`;
const folders = (dir: string) =>
  readdirSync(dir, { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => entry.name)
    .sort();

describe('screen folders', () => {
  it('gives each screen a folder of its own beside the frame and the shared building blocks', () => {
    expect(folders(uiRoot)).toEqual(['balance', 'clock', 'frame', 'ledger', 'params', 'shared', 'wishlist']);
  });

  it.each([
    ['clock', 'ClockView.svelte'],
    ['ledger', 'LedgerView.svelte'],
    ['balance', 'BalanceView.svelte'],
    ['wishlist', 'WishlistView.svelte'],
    ['params', 'ParamsView.svelte'],
  ])('keeps the %s screen in its folder', (folder, view) => {
    expect(readdirSync(`${uiRoot}${folder}`)).toContain(view);
  });

  it('keeps no screen in the frame or the shared folder', () => {
    for (const folder of ['frame', 'shared']) {
      expect(folders(`${uiRoot}${folder}`)).toEqual([]);
      expect(readdirSync(`${uiRoot}${folder}`).filter((name) => name.endsWith('View.svelte'))).toEqual([]);
    }
  });
});

/** Every file under the source root, as paths relative to it. */
function sourceFiles(dir = srcRoot, prefix = ''): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? sourceFiles(`${dir}${entry.name}/`, `${prefix}${entry.name}/`) : [`${prefix}${entry.name}`],
  );
}

const COMPONENT_NAME = /^[A-Z][A-Za-z0-9]*\.svelte$/;
const MODULE_NAME = /^[a-z0-9]+(-[a-z0-9]+)*(\.svelte|\.d)?\.(ts|css)$/;

describe('file names', () => {
  it('names a component in PascalCase and every other source file in kebab-case', () => {
    const misnamed = sourceFiles().filter((path) => {
      const name = path.slice(path.lastIndexOf('/') + 1);
      return !(name.endsWith('.svelte') ? COMPONENT_NAME : MODULE_NAME).test(name);
    });
    expect(misnamed).toEqual([]);
  });

  it('keeps no two files of a folder whose names differ only by case', () => {
    const seen = new Map<string, string>();
    const clashes: string[] = [];
    for (const path of sourceFiles()) {
      const folder = path.slice(0, path.lastIndexOf('/') + 1);
      const stem = path.slice(folder.length).split('.')[0].toLowerCase();
      const other = seen.get(folder + stem);
      if (other !== undefined) clashes.push(`${other} ${path}`);
      seen.set(folder + stem, path);
    }
    expect(clashes).toEqual([]);
  });
});
