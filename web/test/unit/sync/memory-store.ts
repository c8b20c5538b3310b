// An in-memory KeyValueStore with local storage's JSON round trip.
import type { KeyValueStore } from '../../../src/store';

export function memoryStore(initial: Record<string, unknown> = {}): KeyValueStore & { dump(): Record<string, unknown> } {
  const texts = new Map<string, string>(Object.entries(initial).map(([k, v]) => [k, JSON.stringify(v)]));
  return {
    get: (key) => {
      const text = texts.get(key);
      if (text === undefined || text === '') return null;
      try {
        return JSON.parse(text) as unknown;
      } catch {
        return null;
      }
    },
    set: (key, value) => {
      texts.set(key, JSON.stringify(value));
    },
    remove: (key) => {
      texts.delete(key);
    },
    dump: () => Object.fromEntries([...texts].map(([k, t]) => [k, JSON.parse(t) as unknown])),
  };
}
