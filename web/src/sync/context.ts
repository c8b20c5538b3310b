// What the sync layer works on: the device's storage, where it reads the records and keeps what
// is its own (each account's outbox, revisions, id map, conflict lists and archive, the owner, the
// token), and the store's operations, the only writer of the records themselves (the settings, the
// work log, the wish list). The page's entry connects both once, before anything is drawn, to
// local storage and to the store it built on it; a test connects a store in memory. Every module
// of the layer reaches them here, and nowhere else.
import type { DeviceStore, SyncRecords } from '../store';

export interface SyncContext {
  readonly storage: DeviceStore;
  readonly records: SyncRecords;
}

let connected: SyncContext | null = null;

/** Gives the sync layer the device it works on, in place of the one given before. */
export function connectSync(context: SyncContext): void {
  connected = context;
}

/** The device the layer was connected to; using the layer before that is a fault of the page. */
function syncContext(): SyncContext {
  if (connected === null) throw new Error('the sync layer is not connected to a device');
  return connected;
}

/** The device's storage, for the layer's own keys and its reads of the records. */
export function syncStorage(): DeviceStore {
  return syncContext().storage;
}

/** The store's operations, for every change of a record. */
export function syncRecords(): SyncRecords {
  return syncContext().records;
}
