// The store layer's start on a storage: the page's entry connects it to local storage once,
// before anything is drawn, and hands the sync layer the operations it gives back.
import { openDevice, useDevice } from './device';
import type { KeyValueStore } from './local-store';
import { fishing, isDark, params, persistTheme, readIsDark, workLog } from './stores';
import { syncRecordsOf, type SyncRecords } from './sync-records';
import { readWishes, wishlist } from './wishlist';

let stopTheme: () => void = () => undefined;

/**
 * Connects the stores and their actions to the storage: the theme is stored and set on the root
 * element first, then the settings (repaired, which may write their recovery copy), the slacking
 * state, the work log and the wish list are read and published. Gives the operations the sync
 * layer changes the records with, over the same storage.
 */
export function connectStore(storage: KeyValueStore): SyncRecords {
  const device = openDevice(storage);
  useDevice(device);
  stopTheme();
  isDark.set(readIsDark(storage));
  stopTheme = persistTheme(storage);
  params.set(device.service.getParams());
  fishing.set(device.service.getFishingState());
  workLog.set(device.service.getWorkLog());
  wishlist.set(readWishes(storage));
  return syncRecordsOf(device);
}
