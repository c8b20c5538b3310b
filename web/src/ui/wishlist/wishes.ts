// The wish list as stored under `wishlist`, and the texts a wish shows.
import { formatFixed, formatPlain } from '../../engine';
import { MAX_WISH_NAME_LENGTH, STORAGE_KEYS, cleanWishName, isWishItem, localStore, type WishItem } from '../../store';

export { MAX_WISH_NAME_LENGTH, cleanWishName, isWishItem, type WishItem };

export const WISHLIST_KEY = STORAGE_KEYS.WISHLIST;

/** The stored list as it is, items that are not wishes included; anything but a list reads as empty. */
export function readStoredWishes(): unknown[] {
  const value = localStore.get(WISHLIST_KEY);
  return Array.isArray(value) ? value : [];
}

/** The stored wishes; items that are not wishes are left out. */
export function readWishes(): WishItem[] {
  return readStoredWishes().filter(isWishItem);
}

/** True when the stored item is a wish with this id. */
export function isWishWithId(item: unknown, id: unknown): item is WishItem {
  return isWishItem(item) && sameId(item.id, id);
}

export function writeWishes(list: unknown[]): void {
  localStore.set(WISHLIST_KEY, list);
}

/**
 * Hours of work a price costs at an hourly rate, one decimal; "--" without a rate, and when the
 * hours are too many for a number to hold (a huge price at a tiny rate).
 */
export function hoursText(price: number, hourlyRate: number): string {
  if (!(hourlyRate > 0)) return '--';
  const hours = Number(price) / hourlyRate;
  return Number.isFinite(hours) ? formatFixed(hours, 1) : '--';
}

/** A price as shown on its wish: the shortest decimal text of the number (20, 1999.5). */
export function priceText(price: number): string {
  return formatPlain(price);
}

/** Ids are compared as text, so a local id and the service's numeric id compare alike. */
export function sameId(one: unknown, other: unknown): boolean {
  return String(one) === String(other);
}
