// A device for the sync layer's tests: a store in memory, given to the layer with the store's
// operations over it, as the page's entry gives it local storage and the store built on it.
import { createSyncRecords } from '../../../src/store';
import { connectSync } from '../../../src/sync';
import { createMemoryStore, type MemoryStore } from '../memory-store';

/** A fresh store holding the values, connected to the sync layer. */
export function freshDevice(initial: Record<string, unknown> = {}): MemoryStore {
  const store = createMemoryStore(initial);
  connectSync({ storage: store, records: createSyncRecords(store) });
  return store;
}
