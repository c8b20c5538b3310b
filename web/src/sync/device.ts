// The device's store the sync layer reads and writes: handed in once by the page's entry (local
// storage) or by a test (a store in memory), and reached by every module of the layer through it.
import type { DeviceStore } from '../store/local-store';

let connected: DeviceStore | null = null;

/** Gives the sync layer its store; the page's entry does this at start, before anything is drawn. */
export function connectSyncStore(store: DeviceStore): void {
  connected = store;
}

/** The store the sync layer was given; using the layer before it was given one is a wiring fault. */
export function deviceStore(): DeviceStore {
  if (connected === null) throw new Error('the sync layer has no store');
  return connected;
}
