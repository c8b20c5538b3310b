// The wish list's observable store: the stored wishes, published afresh whenever the stored list
// changes. Its actions (./wish-actions) come with the wish screen.
import { writable } from 'svelte/store';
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

/** The stored wishes, in stored order; items of the stored list that are not wishes are left out. */
export const wishlist = writable<WishItem[]>([]);
