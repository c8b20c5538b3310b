// Account, cloud sync and export: owner archives, outbox, REST client, the sync layer (the kinds
// of change, queueing, running the outbox, applying answers, cloud reads, the pull), sign-in, export.
export * from './device';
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
export * from './export';
