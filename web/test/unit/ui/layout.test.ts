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
  it('gives the settings screen its own folder beside the other screens and the frame', () => {
    expect(folders(uiRoot)).toEqual(['clock', 'frame', 'params', 'records']);
    expect(readdirSync(`${uiRoot}params`)).toContain('ParamsView.svelte');
  });

  it('keeps only the frame in the frame folder', () => {
    expect(folders(`${uiRoot}frame`)).toEqual([]);
    expect(readdirSync(`${uiRoot}frame`).filter((name) => name.startsWith('Params'))).toEqual([]);
  });
});
