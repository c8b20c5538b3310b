// An in-memory KeyValueStore that behaves like localStore over the browser's local storage:
// values kept as JSON text, read back by the same rules, and a write that can be refused.
import { jsonText } from '../../src/store/json-text';
import { parseStoredText, type DeviceStore } from '../../src/store/local-store';

export interface MemoryStore extends DeviceStore {
  /** The raw stored texts, for inspection and for seeding damaged values. */
  readonly texts: Map<string, string>;
  /** Keys in the order they were written or removed. */
  readonly writes: string[];
  /** When set, `set` of this key throws, as a full storage would. */
  failKey: string | null;
  /** Every stored key with its value as `get` reads it. */
  dump(): Record<string, unknown>;
}

export function createMemoryStore(initial: Record<string, unknown> = {}): MemoryStore {
  const texts = new Map<string, string>();
  for (const [key, value] of Object.entries(initial)) texts.set(key, jsonText(value) as string);
  const store: MemoryStore = {
    texts,
    writes: [],
    failKey: null,
    get(key) {
      return parseStoredText(key, texts.get(key) ?? null);
    },
    text(key) {
      return texts.get(key) ?? null;
    },
    set(key, value) {
      if (store.failKey === key) throw new DOMException('quota exceeded', 'QuotaExceededError');
      const text = jsonText(value);
      store.writes.push(key);
      if (text === undefined) texts.delete(key);
      else texts.set(key, text);
    },
    setText(key, text) {
      if (store.failKey === key) throw new DOMException('quota exceeded', 'QuotaExceededError');
      store.writes.push(key);
      texts.set(key, text);
    },
    remove(key) {
      store.writes.push(key);
      texts.delete(key);
    },
    dump() {
      return Object.fromEntries([...texts.keys()].map((key) => [key, store.get(key)]));
    },
  };
  return store;
}
