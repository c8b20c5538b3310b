// Local records and stores: validation and repair, the storage service, the observable stores
// (read-only: only the store's own write path publishes) with their actions (the wish list's
// actions, in ./wish-actions, load with the wish screen), the port the sync layer reaches the
// records through, the settings derived from them for the engine, the layer's start and the
// follower of other windows' writes.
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
export {
  MAX_WISH_NAME_LENGTH,
  cleanWishName,
  isWishAsTyped,
  isWishItem,
  isWishList,
  type WishItem,
} from './wish';
export { wishlist } from './publish';
export {
  createSyncPort,
  type AccountArchive,
  type DayStamp,
  type StoredRecordName,
  type SyncPort,
  type SyncRecords,
} from './sync-records';
export { startStore, type OutboxQueue } from './connect';
export * from './follow';
