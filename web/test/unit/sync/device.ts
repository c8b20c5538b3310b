// A device for the sync layer's tests: a store in memory, the sync layer started on the store's
// port over it, as the page's entry starts it on the port of the store built on local storage.
import { createSyncPort } from '../../../src/store';
import { startSync } from '../../../src/sync';
import { createMemoryStore, type MemoryStore } from '../memory-store';

/** A fresh store holding the values, the sync layer started on it. */
export function freshDevice(initial: Record<string, unknown> = {}): MemoryStore {
  const store = createMemoryStore(initial);
  startSync(createSyncPort(store));
  return store;
}
