// What the sync layer works on: the port the store gives it, and nothing else of the records. The
// port's storage is typed by the layer's own keys (each account's outbox, revisions, id map,
// conflict lists and archive, the owner, the token); the records are read and changed only through
// the store's operations, which check, write and publish them. The page's entry starts the layer
// once, before anything is drawn, on the port of the store it started; a test starts it on a
// store in memory. Every module of the layer reaches them here, and nowhere else.
import type { DATA_OWNER_KEY, DeviceStore, SyncRecords } from '../store';
import type { PER_ACCOUNT_PREFIXES } from './owner';
import type { TOKEN_STORAGE_KEY } from './token';

/** The keys the layer keeps: each account's keys by their prefix, the data owner's and the token's. */
export type SyncKey =
  | `${(typeof PER_ACCOUNT_PREFIXES)[number]}${string}`
  | typeof DATA_OWNER_KEY
  | typeof TOKEN_STORAGE_KEY;

/** The device's storage as the layer may reach it: each operation takes only the layer's own keys. */
export type SyncStorage = {
  [Operation in keyof DeviceStore]: DeviceStore[Operation] extends (key: string, ...rest: infer Rest) => infer Result
    ? (key: SyncKey, ...rest: Rest) => Result
    : never;
};

/** What the layer starts on: the store's port (a SyncPort of the store's is one) with the storage narrowed to the layer's keys. */
export interface SyncContext {
  readonly records: SyncRecords;
  readonly storage: SyncStorage;
}

let started: SyncContext | null = null;

/** Starts the sync layer on the store's port, in place of the one it was started on before. */
export function startSync(port: SyncContext): void {
  started = port;
}

/** The port the layer was started on; using the layer before that is a fault of the page. */
function syncPort(): SyncContext {
  if (started === null) throw new Error('sync not started');
  return started;
}

/** The device's storage, for the layer's own keys only. */
export function syncStorage(): SyncStorage {
  return syncPort().storage;
}

/** The store's port, for every read and change of a record. */
export function syncRecords(): SyncRecords {
  return syncPort().records;
}
