// The names of the plain storage keys, for every module that reads or writes them. The data
// owner's key stands with the adapter, which gives its raw text back; it is named here as well.

export { DATA_OWNER_KEY } from './local-store';

/** The plain storage keys that the stores read and write. */
export const STORAGE_KEYS = Object.freeze({
  SALARY_PARAMS: 'salary_params',
  WORK_LOG: 'work_log',
  FISHING_STATE: 'fishing_state',
  THEME_MODE: 'theme_mode',
  WISHLIST: 'wishlist',
} as const);

/** Where the settings are kept exactly as read when a repair first changed them. */
export const PARAMS_RECOVERY_BACKUP_KEY = 'salary_params_recovery_backup';
/** Typed day records that the user returned to automatic timing, by date key. */
export const MANUAL_WORK_HISTORY_KEY = 'manual_work_history';

/** The plain keys that belong to the owner of the device's data, in archive order. */
export const ACCOUNT_SCOPED_KEYS = Object.freeze([
  STORAGE_KEYS.SALARY_PARAMS,
  STORAGE_KEYS.WORK_LOG,
  STORAGE_KEYS.WISHLIST,
  STORAGE_KEYS.FISHING_STATE,
  PARAMS_RECOVERY_BACKUP_KEY,
  MANUAL_WORK_HISTORY_KEY,
] as const);

export type AccountScopedKey = (typeof ACCOUNT_SCOPED_KEYS)[number];

