// The observable stores and the one way they change: whoever wrote a key (an action, one of the
// sync layer's operations, an owner switch, another window), the store that shows it is published
// here, afresh from storage or with the value the writer just stored and read back. The stores
// leave this module read-only, so nothing outside the store's write path can set them.
import { readonly, writable } from 'svelte/store';
import type { SalaryParams, WorkLog } from '../engine';
import type { StoreDevice } from './device';
import { DATA_OWNER_KEY, STORAGE_KEYS } from './keys';
import { copyDefaultParams, type FishingState } from './storage';
import { readIsDark, showTheme } from './theme';
import type { WishItem } from './wish';
import { readWishes } from './wishlist';

const paramsStore = writable<SalaryParams>(copyDefaultParams());
const workLogStore = writable<WorkLog>({});
const fishingStore = writable<FishingState>({ isFishing: false, startAt: 0 });
const wishlistStore = writable<WishItem[]>([]);
const isDarkStore = writable(false);

// The root element shows the published theme, whoever changed it.
isDarkStore.subscribe(showTheme);

export const params = readonly(paramsStore);
export const workLog = readonly(workLogStore);
export const fishing = readonly(fishingStore);
/** The stored wishes, in stored order; items of the stored list that are not wishes are left out. */
export const wishlist = readonly(wishlistStore);
/** Dark theme; follows only what was chosen on this device. */
export const isDark = readonly(isDarkStore);

// The writers that already hold what they stored, as storage would give it back, publish it as it is.
/** Publishes settings just stored, as the storage service read them back. */
export const publishParams = paramsStore.set;
/** Publishes the slacking state just stored. */
export const publishFishing = fishingStore.set;
/** Publishes the wishes of a list just stored. */
export const publishWishes = wishlistStore.set;
/** Publishes the theme just stored (or chosen, when storage refused it: the theme still applies). */
export const publishTheme = isDarkStore.set;

/**
 * Publishes what is stored under the key, read afresh (the settings repaired again); null, or
 * the data owner's key, whose change replaces every account key at once, publishes everything.
 */
export function publishStored({ storage, service }: StoreDevice, key: string | null): void {
  const everything = key === null || key === DATA_OWNER_KEY;
  if (everything || key === STORAGE_KEYS.SALARY_PARAMS) paramsStore.set(service.getParams());
  if (everything || key === STORAGE_KEYS.WORK_LOG) workLogStore.set(service.getWorkLog());
  if (everything || key === STORAGE_KEYS.FISHING_STATE) fishingStore.set(service.getFishingState());
  if (everything || key === STORAGE_KEYS.WISHLIST) wishlistStore.set(readWishes(storage));
  if (everything || key === STORAGE_KEYS.THEME_MODE) isDarkStore.set(readIsDark(storage));
}
