// Account, cloud sync and export, over the one device the layer is connected to (its storage and
// the store's operations): owner archives, outbox, REST client, the sync layer (the kinds of
// change, queueing, running the outbox, applying answers, cloud reads, the pull), the session, the
// sign-in requests, the account actions, export.
export * from './context';
export * from './owner';
export * from './account';
export * from './outbox';
export * from './token';
export * from './api';
export * from './status';
export * from './entries';
export * from './answers';
export * from './apply';
export * from './queue';
export * from './run';
export * from './cloud';
export * from './pull';
export * from './session';
export * from './sign-in';
export * from './export';
