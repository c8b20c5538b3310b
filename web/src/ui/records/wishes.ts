// The wish list as stored under `wishlist`, and the texts a wish shows.
import { localStore } from '../../store';

export interface WishItem {
  id: string | number;
  name: string;
  price: number;
  done: boolean;
}

export const WISHLIST_KEY = 'wishlist';

/** The stored wishes; anything but a list reads as none. */
export function readWishes(): WishItem[] {
  const value = localStore.get(WISHLIST_KEY);
  return Array.isArray(value) ? (value as WishItem[]) : [];
}

export function writeWishes(list: WishItem[]): void {
  localStore.set(WISHLIST_KEY, list);
}

/** Hours of work a price costs at an hourly rate, one decimal; "--" without a rate. */
export function hoursText(price: number, hourlyRate: number): string {
  return hourlyRate > 0 ? (Number(price) / hourlyRate).toFixed(1) : '--';
}

/** A wish's name as stored: white space of any kind cut from both ends (U+3000 included). */
export function cleanWishName(name: string): string {
  return name.trim();
}

/** Ids are compared as text, so a local id and the service's numeric id compare alike. */
export function sameId(a: unknown, b: unknown): boolean {
  return String(a) === String(b);
}
