// The wish list as stored: the list as it is and the wishes of it, which the wish list's store
// (./publish) shows. Its actions (./wish-actions) come with the wish screen.
import { STORAGE_KEYS } from './keys';
import type { KeyValueStore } from './local-store';
import { isWishItem, type WishItem } from './wish';

/** The stored list as it is, items that are not wishes included; anything but a list reads as empty. */
export function readStoredList(storage: KeyValueStore): unknown[] {
  const value = storage.get(STORAGE_KEYS.WISHLIST);
  return Array.isArray(value) ? value : [];
}

/** The stored wishes, in stored order. */
export function readWishes(storage: KeyValueStore): WishItem[] {
  return readStoredList(storage).filter(isWishItem);
}
