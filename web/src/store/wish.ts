// A wish as the wish list stores it: the one check of a wish record, for the stored list, the
// screen and the list the service gives at a pull; and the rules a wish meets when it is typed.
import { isId, isRecord, nestsWithin } from '../engine';
import { STORAGE_KEYS } from './keys';
import type { KeyValueStore } from './local-store';

export interface WishItem {
  id: string | number;
  name: string;
  price: number;
  done: boolean;
}

/**
 * True for a value that is a wish: an object with an id (a non-empty text or a finite number), a
 * text name, a finite price of at least 0 and a boolean `done`, nested no deeper than a record may.
 */
export function isWishItem(value: unknown): value is WishItem {
  if (!isRecord(value)) return false;
  const { id, name, price, done } = value;
  return (
    isId(id) &&
    typeof name === 'string' &&
    typeof price === 'number' &&
    Number.isFinite(price) &&
    price >= 0 &&
    typeof done === 'boolean' &&
    nestsWithin(value)
  );
}

/** Longest wish name the service takes, in UTF-16 code units (after trimming). */
export const MAX_WISH_NAME_LENGTH = 200;

/**
 * One UTF-16 unit of white space: every character Unicode counts as white space (spaces of every
 * width, U+3000 included, tabs, line breaks, U+0085, U+2028 and U+2029), and U+FEFF, the zero-width
 * no-break space, which JavaScript's own trimming counts as well. All of them lie in the BMP.
 */
const SPACE_UNIT = /^[\p{White_Space}\uFEFF]$/u;

/** A wish's name as stored: white space of any kind cut from both ends. */
export function cleanWishName(name: string): string {
  let start = 0;
  let end = name.length;
  while (start < end && SPACE_UNIT.test(name[start])) start++;
  while (end > start && SPACE_UNIT.test(name[end - 1])) end--;
  return name.slice(start, end);
}

/**
 * True for a wish whose name meets the rules of one typed on the wish screen: not empty once its
 * white space is cut, and no longer than the input takes. A wish from outside the device (the
 * service's list at a pull) must meet them before it replaces local ones. Its price may be 0: the
 * service keeps such wishes by its own rules, and refusing them would refuse every later pull.
 */
export function isWishAsTyped(value: unknown): value is WishItem {
  return isWishItem(value) && cleanWishName(value.name) !== '' && value.name.length <= MAX_WISH_NAME_LENGTH;
}

/** True for a list of wish records, each named as the wish screen takes a typed name. */
export function isWishList(value: unknown): value is WishItem[] {
  return Array.isArray(value) && value.every(isWishAsTyped);
}

/**
 * The stored wishes whose id, as text, is the device's id of a created wish take the service's id
 * (their other fields unchanged). Gives the list as written, or null when no wish had that id.
 */
export function writeServiceWishId(store: KeyValueStore, clientId: string, id: unknown): unknown[] | null {
  const list = store.get(STORAGE_KEYS.WISHLIST);
  const named = (wish: unknown) => isRecord(wish) && String(wish.id) === clientId;
  if (!Array.isArray(list) || !list.some(named)) return null;
  const renamed = list.map((wish: unknown) => (named(wish) ? { ...(wish as Record<string, unknown>), id } : wish));
  store.set(STORAGE_KEYS.WISHLIST, renamed);
  return renamed;
}
