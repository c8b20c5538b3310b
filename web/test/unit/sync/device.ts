// A device for the sync layer's tests: a store in memory, given to the layer as the page's entry
// gives it local storage.
import { connectSyncStore } from '../../../src/sync';
import { createMemoryStore, type MemoryStore } from '../memory-store';

/** A fresh store holding the values, connected to the sync layer. */
export function freshDevice(initial: Record<string, unknown> = {}): MemoryStore {
  const store = createMemoryStore(initial);
  connectSyncStore(store);
  return store;
}
