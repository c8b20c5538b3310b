// The one way the screens hear of a stored change: whoever wrote a key (an action, one of the sync
// layer's operations, an owner switch, another window), the store that shows it is published
// afresh from storage.
import type { StoreDevice } from './device';
import { DATA_OWNER_KEY, STORAGE_KEYS } from './keys';
import { fishing, isDark, params, readIsDark, workLog } from './stores';
import { readWishes, wishlist } from './wishlist';

/**
 * Publishes what is stored under the key, read afresh (the settings repaired again); null, or
 * the data owner's key, whose change replaces every account key at once, publishes everything.
 */
export function publishStored({ storage, service }: StoreDevice, key: string | null): void {
  const everything = key === null || key === DATA_OWNER_KEY;
  if (everything || key === STORAGE_KEYS.SALARY_PARAMS) params.set(service.getParams());
  if (everything || key === STORAGE_KEYS.WORK_LOG) workLog.set(service.getWorkLog());
  if (everything || key === STORAGE_KEYS.FISHING_STATE) fishing.set(service.getFishingState());
  if (everything || key === STORAGE_KEYS.WISHLIST) wishlist.set(readWishes(storage));
  if (everything || key === STORAGE_KEYS.THEME_MODE) isDark.set(readIsDark(storage));
}
