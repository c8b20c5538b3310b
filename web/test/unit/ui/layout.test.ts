import { readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const uiRoot = fileURLToPath(new URL('../../../src/ui/', import.meta.url));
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
