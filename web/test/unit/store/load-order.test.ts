// @vitest-environment jsdom
// The stores hand changes to the sync layer, and the sync layer reads local storage through the
// store's adapter: the two must load in either order and work together.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

describe('loading the stores with the real sync layer', () => {
  it.each([
    ['stores first', ['../../../src/store', '../../../src/sync']],
    ['sync first', ['../../../src/sync', '../../../src/store']],
  ])('%s', async (_name, order) => {
    const loaded: Record<string, Record<string, unknown>> = {};
    for (const path of order) loaded[path] = await import(/* @vite-ignore */ path);
    const store = loaded['../../../src/store'] as typeof import('../../../src/store');
    const sync = loaded['../../../src/sync'] as typeof import('../../../src/sync');
    expect(typeof sync.queueSettings).toBe('function');

    // Signed out: the change is stored and published, and nothing is queued.
    store.commitParams({ ...get(store.params), payDay: 20 });
    expect(get(store.params).payDay).toBe(20);
    expect(JSON.parse(localStorage.getItem('salary_params') ?? 'null').payDay).toBe(20);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(Object.keys(localStorage).filter((key) => key.startsWith('sync_outbox:'))).toEqual([]);
  });
});
