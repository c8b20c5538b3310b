// The store layer's start on a storage. The page's entry starts it once, before anything is drawn,
// with the sync layer's queue functions, and hands the sync layer the port it gives back; the
// actions work on the layer started last (a test starts one on a store in memory).
import type { BillingSnapshot, SalaryParams } from '../engine';
import { openDevice, type StoreDevice } from './device';
import type { DeviceStore } from './local-store';
import { publishStored } from './publish';
import { syncPortOf, type SyncPort } from './sync-records';
import { readIsDark, storeTheme } from './theme';

/**
 * The sync layer's queue functions, which the actions hand every stored change to; what they
 * report does not matter here (what the service gives back reaches the records through the port).
 */
export interface OutboxQueue {
  queueSettings(record: SalaryParams): Promise<unknown>;
  queueWorkLogDay(dateKey: string, minutes: number, billing: BillingSnapshot | undefined): Promise<unknown>;
  queueWishCreate(name: string, price: number, clientId: string): Promise<unknown>;
  queueWishUpdate(id: string | number, patch: Record<string, unknown>): Promise<unknown>;
  queueWishDelete(id: string | number): Promise<unknown>;
}

let started: StoreDevice | null = null;
let outbox: OutboxQueue | null | undefined;

/**
 * Starts the stores and their actions on the storage: the theme is stored and set on the root
 * element first, then the settings (repaired, which may write their recovery copy), the slacking
 * state, the work log and the wish list are read and published. The actions hand their changes to
 * the queue (none: they store and publish but queue nothing). Gives the port the sync layer reaches
 * the records through, over the same storage.
 */
export function startStore(storage: DeviceStore, queue?: OutboxQueue | null): SyncPort {
  const device = openDevice(storage);
  started = device;
  outbox = queue;
  storeTheme(storage, readIsDark(storage));
  publishStored(device, null);
  return syncPortOf(device);
}

/** The layer started last; using the store before that is a fault of the page. */
export function storeLayer(): StoreDevice {
  if (started === null) throw new Error('store not started');
  return started;
}

/** Hands a change to the sync layer without waiting for it; its outcome does not matter here. */
export function handOff(send: (queue: OutboxQueue) => Promise<unknown>): void {
  if (!outbox) return;
  try {
    send(outbox).catch(() => undefined);
  } catch {
    // The local change is stored and published whatever the sync layer does with it.
  }
}
