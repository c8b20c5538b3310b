// The device's store the sync layer reads and writes: handed in once by the page's entry (local
// storage) or by a test (a store in memory), and reached by every module of the layer through it.
import type { DeviceStore } from '../store/local-store';

/**
 * The store the sync layer was given, read where it is used so that every module sees the one
 * given last; until one is given, any use of the layer fails.
 */
export let deviceStore: DeviceStore;

/** Gives the sync layer its store; the page's entry does this at start, before anything is drawn. */
export function connectSyncStore(store: DeviceStore): void {
  deviceStore = store;
}
