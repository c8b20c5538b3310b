// A storage the store layer reads and writes, with the storage service over it.
import type { DeviceStore } from './local-store';
import { alertRefusedWrite } from './result';
import { createStorageService, type StorageService } from './storage';

/** A storage and the storage service over it. */
export interface StoreDevice {
  readonly storage: DeviceStore;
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
export function openDevice(storage: DeviceStore): StoreDevice {
  return { storage, service: createStorageService(storage, { onRefusedRecoveryCopy: tellRefusedRecoveryCopy }) };
}
