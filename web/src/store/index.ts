// Local records and stores: validation and repair, the key-value adapter, the storage service,
// the observable stores with their actions (the wish list's actions, in ./wish-actions, load
// with the wish screen), the settings derived from them for the engine, and the follower of other
// windows' writes.

export * from './validate';
export * from './local-store';
export * from './keys';
export * from './storage';
export * from './stores';
export * from './settings-store';
export { connectOutbox, type OutboxQueue, type QueuedChange } from './outbox-queue';
export * from './wish';
export * from './wishlist';
export * from './follow';
