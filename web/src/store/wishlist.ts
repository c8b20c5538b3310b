// The wish list's observable store: the stored wishes, published afresh whenever the stored list
// changes. Its actions (./wish-actions) come with the wish screen.
import { writable } from 'svelte/store';
import { STORAGE_KEYS } from './keys';
import { localStore } from './local-store';
import { isWishItem, type WishItem } from './wish';

/** The stored list as it is, items that are not wishes included; anything but a list reads as empty. */
export function readStoredList(): unknown[] {
  const value = localStore.get(STORAGE_KEYS.WISHLIST);
  return Array.isArray(value) ? value : [];
}

const readWishes = (): WishItem[] => readStoredList().filter(isWishItem);

/** The stored wishes, in stored order; items of the stored list that are not wishes are left out. */
export const wishlist = writable<WishItem[]>(readWishes());

/** Publishes the stored list, read afresh. */
export function reloadWishes(): void {
  wishlist.set(readWishes());
}

