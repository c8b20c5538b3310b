// Account, cloud sync and export: owner archives, outbox, REST client, sync engine, sign-in, export.
export * from './owner';
export * from './outbox';
export * from './token';
export * from './api';
export * from './engine';
export * from './session';
export * from './export';
