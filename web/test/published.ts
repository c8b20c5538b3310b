// What a store publishes from now on: the values the screens are given after a step of a test.
import type { Readable } from 'svelte/store';

/** The values the store publishes from now on, until stopped. */
export function published<T>(store: Readable<T>): { values: T[]; stop: () => void } {
  const values: T[] = [];
  let current = true;
  const stop = store.subscribe((value) => {
    // The value it holds now is given at once; only later ones are publications.
    if (current) current = false;
    else values.push(value);
  });
  return { values, stop };
}
