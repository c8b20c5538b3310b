// The storage the store layer reads and writes, with the storage service over it. The page's
// entry connects the layer to local storage once, before anything is drawn (a test, to a store in
// memory); the actions work on the storage connected last.
import type { KeyValueStore } from './local-store';
import { alertRefusedWrite } from './result';
import { createStorageService, type StorageService } from './storage';

/** A storage and the storage service over it. */
export interface StoreDevice {
  readonly storage: KeyValueStore;
  readonly service: StorageService;
}

// The recovery copy is written whenever damaged settings are read; a storage that keeps refusing
// it is reported once per page, not at every read.
let recoveryCopyRefused = false;

function tellRefusedRecoveryCopy(): void {
  if (recoveryCopyRefused) return;
  recoveryCopyRefused = true;
  alertRefusedWrite();
}

/** The storage with a storage service of its own. */
export function openDevice(storage: KeyValueStore): StoreDevice {
  return { storage, service: createStorageService(storage, { onRefusedRecoveryCopy: tellRefusedRecoveryCopy }) };
}

let connected: StoreDevice | null = null;

/** Makes the device the one the actions work on. */
export function useDevice(device: StoreDevice): void {
  connected = device;
}

/** The device the store layer was connected to; using the layer before that is a fault of the page. */
export function storeDevice(): StoreDevice {
  if (connected === null) throw new Error('the store layer is not connected to a storage');
  return connected;
}
