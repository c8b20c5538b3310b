// Local records and stores: validation and repair, the storage service, the observable stores
// with their actions (the wish list's actions, in ./wish-actions, load with the wish screen), the
// operations the sync layer changes the records with, the settings derived from them for the
// engine, and the follower of other windows' writes.
// The key-value adapter over local storage (./local-store) is not handed out here: the page's
// entry gives it to both layers.

export * from './validate';
export { parseStoredText, type DeviceStore, type KeyValueStore } from './local-store';
export * from './keys';
export { jsonText } from './json-text';
export * from './storage';
export { REFUSED_WRITE_MESSAGE, alertRefusedWrite, type StoreResult } from './result';
export * from './stores';
export * from './settings-store';
export { connectOutbox, type OutboxQueue } from './outbox-queue';
export {
  MAX_WISH_NAME_LENGTH,
  cleanWishName,
  isWishAsTyped,
  isWishId,
  isWishItem,
  isWishList,
  type WishItem,
} from './wish';
export { wishlist } from './wishlist';
export { createSyncRecords, type DayStamp, type SyncRecords } from './sync-records';
export { connectStore } from './connect';
export * from './follow';
