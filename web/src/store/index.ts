// Local records and stores: validation and repair, the key-value adapter, the storage service,
// and the observable stores with their actions.

export * from './validate';
export * from './local-store';
export * from './keys';
export * from './storage';
export * from './stores';
export * from './wish';
