// The wish list's actions: each change is stored, published and handed to the sync layer, as the
// settings and the days are. Only the wish screen calls them, so they load with it.
import { handOff, storeLayer, type OutboxQueue } from './connect';
import { STORAGE_KEYS } from './keys';
import type { KeyValueStore } from './local-store';
import { publishStored, publishWishes } from './publish';
import { storeLocally, type StoreResult } from './result';
import { isWishItem, type WishItem } from './wish';
import { readStoredList } from './wishlist';

/** Ids are compared as text, so a local id and the service's numeric id compare alike. */
function sameWishId(one: unknown, other: unknown): boolean {
  return String(one) === String(other);
}

function isWishWithId(item: unknown, id: unknown): item is WishItem {
  return isWishItem(item) && sameWishId(item.id, id);
}

/** Stores the list; a list storage refuses is told to the user. */
function storeList(storage: KeyValueStore, list: unknown[]): StoreResult {
  return storeLocally(() => storage.set(STORAGE_KEYS.WISHLIST, list));
}

/**
 * Adds a wish of a name and price already checked, under a local id (the time in milliseconds),
 * and queues its creation; once the service has created it, the sync layer gives it the service's
 * id. Nothing is published or queued when storage refused it.
 */
export function addWish(name: string, price: number): StoreResult<WishItem> {
  const localId = String(Date.now());
  // One read and one write of the stored list; items of it that are not wishes stay where they are.
  const { storage } = storeLayer();
  const stored = readStoredList(storage);
  const wish: WishItem = { id: localId, name, price, done: false };
  const written = storeList(storage, [...stored, wish]);
  if (!written.ok) return written;
  publishWishes([...stored.filter(isWishItem), wish]);
  handOff((queue) => queue.queueWishCreate(name, price, localId));
  return { ok: true, value: wish };
}

/**
 * Stores the list `rewrite` makes of the stored one (given the first wish of the id, if any),
 * publishes it and queues the change of that wish. Nothing is published or queued when storage
 * refused the list.
 */
function changeList(
  id: string | number,
  rewrite: (stored: unknown[], wish: WishItem | undefined) => unknown[],
  send: (queue: OutboxQueue, wish: WishItem) => Promise<unknown>,
): StoreResult {
  const layer = storeLayer();
  const { storage } = layer;
  const stored = readStoredList(storage);
  const wish = stored.find((item): item is WishItem => isWishWithId(item, id));
  const written = storeList(storage, rewrite(stored, wish));
  if (!written.ok) return written;
  publishStored(layer, STORAGE_KEYS.WISHLIST);
  if (wish) handOff((queue) => send(queue, wish));
  return written;
}

/** Marks the wish of this id done, or not done when it was, and queues the change. */
export function tickWish(id: string | number): StoreResult {
  return changeList(
    id,
    (stored, wish) => stored.map((item) => (wish && isWishWithId(item, id) ? { ...item, done: !wish.done } : item)),
    (queue, wish) => queue.queueWishUpdate(wish.id, { done: !wish.done }),
  );
}

/** Removes every wish of this id and queues the deletion of the first. */
export function deleteWish(id: string | number): StoreResult {
  return changeList(
    id,
    (stored) => stored.filter((item) => !isWishWithId(item, id)),
    (queue, wish) => queue.queueWishDelete(wish.id),
  );
}
