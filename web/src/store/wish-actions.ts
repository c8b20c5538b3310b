// The wish list's actions: each change is stored, published and handed to the sync layer, as the
// settings and the days are. Only the wish screen calls them, so they load with it.
import { STORAGE_KEYS } from './keys';
import { localStore } from './local-store';
import { handOff } from './outbox-queue';
import { storeLocally } from './stores';
import { isWishItem, writeServiceWishId, type WishItem } from './wish';
import { readStoredList, reloadWishes, wishlist } from './wishlist';

/** Ids are compared as text, so a local id and the service's numeric id compare alike. */
function sameWishId(one: unknown, other: unknown): boolean {
  return String(one) === String(other);
}

function isWishWithId(item: unknown, id: unknown): item is WishItem {
  return isWishItem(item) && sameWishId(item.id, id);
}

/** Stores the list; false (the user told) when storage refuses it. */
function storeList(list: unknown[]): boolean {
  return storeLocally(() => localStore.set(STORAGE_KEYS.WISHLIST, list));
}

/**
 * Adds a wish of a name and price already checked, under a local id (the time in milliseconds),
 * and queues its creation; once the service has created it, it takes the service's id. False when
 * storage refused it: nothing is published or queued then.
 */
export function addWish(name: string, price: number): boolean {
  const localId = String(Date.now());
  // One read and one write of the stored list; items of it that are not wishes stay where they are.
  const stored = readStoredList();
  const wish: WishItem = { id: localId, name, price, done: false };
  if (!storeList([...stored, wish])) return false;
  wishlist.set([...stored.filter(isWishItem), wish]);
  handOff(async (queue) => {
    const result = await queue.queueWishCreate(name, price, localId);
    const serviceId = result.ok ? (result.data as { id?: unknown } | undefined)?.id : undefined;
    if (serviceId !== undefined && serviceId !== null) takeServiceWishId(localId, serviceId);
  });
  return true;
}

/** Marks the wish of this id done, or not done when it was, and queues the change. */
export function tickWish(id: string | number): void {
  const stored = readStoredList();
  const wish = stored.find((item): item is WishItem => isWishWithId(item, id));
  const done = wish ? !wish.done : false;
  if (!storeList(stored.map((item) => (isWishWithId(item, id) ? { ...item, done } : item)))) return;
  reloadWishes();
  if (wish) handOff((queue) => queue.queueWishUpdate(wish.id, { done }));
}

/** Removes every wish of this id and queues the deletion of the first. */
export function deleteWish(id: string | number): void {
  const stored = readStoredList();
  const wish = stored.find((item): item is WishItem => isWishWithId(item, id));
  if (!storeList(stored.filter((item) => !isWishWithId(item, id)))) return;
  reloadWishes();
  if (wish) handOff((queue) => queue.queueWishDelete(wish.id));
}

/**
 * The wishes under a created wish's local id take the service's id and the list is published.
 * When storage refuses the write the wish stays under its local id, which the sync layer maps to
 * the service's.
 */
export function takeServiceWishId(localId: string, serviceId: unknown): void {
  let renamed: unknown[] | null;
  try {
    renamed = writeServiceWishId(localStore, localId, serviceId);
  } catch {
    return;
  }
  if (renamed !== null) wishlist.set(renamed.filter(isWishItem));
}
