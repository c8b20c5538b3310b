// @vitest-environment jsdom
// The on-demand loader: a load that fails says so and is made again at the next read, never while
// the failure alone is being shown; a later success brings the component.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { flushSync } from 'svelte';
import { lazyComponent } from '../../../../src/ui/frame/lazy.svelte';

const A_COMPONENT = { name: 'component' };
type Loaded = { default: typeof A_COMPONENT };

/** A loader whose answers the test gives one by one: each call waits for `answer`. */
function scriptedLoader() {
  const pending: { resolve: (m: Loaded) => void; reject: (e: Error) => void }[] = [];
  return {
    calls: () => pending.length,
    load: () => new Promise<Loaded>((resolve, reject) => pending.push({ resolve, reject })),
    async answer(ok: boolean): Promise<void> {
      const call = pending[pending.length - 1];
      if (ok) call.resolve({ default: A_COMPONENT });
      else call.reject(new TypeError('Failed to fetch dynamically imported module: /assets/x.js'));
      // Let the loader's handlers run.
      await new Promise((r) => setTimeout(r, 0));
      flushSync();
    },
  };
}

const unhandled: unknown[] = [];
const onUnhandled = (reason: unknown): void => void unhandled.push(reason);
beforeEach(() => {
  unhandled.length = 0;
  process.on('unhandledRejection', onUnhandled);
});
afterEach(() => {
  process.off('unhandledRejection', onUnhandled);
});

describe('lazyComponent', () => {
  test('a failed load reports it, raises nothing, and the next read loads again', async () => {
    const loader = scriptedLoader();
    const fails: number[] = [];
    const lazy = lazyComponent(loader.load, () => fails.push(loader.calls()));

    expect(lazy.current).toBeUndefined();
    expect(lazy.current).toBeUndefined();
    expect(loader.calls()).toBe(1);
    await loader.answer(false);
    expect(lazy.failed).toBe(true);
    expect(fails).toEqual([1]);

    // Reading again is the user's next opening: a new load, the failure shown meanwhile.
    expect(lazy.current).toBeUndefined();
    expect(loader.calls()).toBe(2);
    expect(lazy.failed).toBe(true);
    await loader.answer(false);
    expect(fails).toEqual([1, 2]);

    lazy.load();
    expect(loader.calls()).toBe(3);
    await loader.answer(true);
    expect(lazy.current).toBe(A_COMPONENT);
    expect(lazy.failed).toBe(false);
    expect(fails).toEqual([1, 2]);

    // Once it has come, it is not asked for again.
    lazy.load();
    void lazy.current;
    expect(loader.calls()).toBe(3);
    await new Promise((r) => setTimeout(r, 0));
    expect(unhandled).toEqual([]);
  });

  test('load() starts nothing while a load is under way', async () => {
    const loader = scriptedLoader();
    const lazy = lazyComponent(loader.load);
    lazy.load();
    lazy.load();
    void lazy.current;
    expect(loader.calls()).toBe(1);
    await loader.answer(false);
    expect(lazy.failed).toBe(true);
    expect(unhandled).toEqual([]);
  });

  test('a page showing the failure beside a derived component does not fetch again by itself', async () => {
    const loader = scriptedLoader();
    const lazy = lazyComponent(loader.load);
    let open = $state(false);
    const shown: string[] = [];
    const stop = $effect.root(() => {
      const component = $derived(open ? lazy.current : undefined);
      $effect(() => {
        shown.push(component ? 'component' : lazy.failed ? 'failed' : 'nothing');
      });
    });
    try {
      flushSync();
      expect(loader.calls()).toBe(0);
      open = true;
      flushSync();
      expect(loader.calls()).toBe(1);
      await loader.answer(false);
      expect(shown.at(-1)).toBe('failed');
      expect(loader.calls()).toBe(1);

      // Closed and opened again: fetched again, and this time it comes.
      open = false;
      flushSync();
      open = true;
      flushSync();
      expect(loader.calls()).toBe(2);
      await loader.answer(true);
      expect(shown.at(-1)).toBe('component');
    } finally {
      stop();
    }
    expect(unhandled).toEqual([]);
  });
});
