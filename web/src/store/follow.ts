// The one follower of the storage events another window over the same storage raises: each owner
// of stored values is told which key changed, or null when the whole storage was cleared.
import { DATA_OWNER_KEY, STORAGE_KEYS } from './keys';
import { fishing, isDark, readIsDark, reloadParams, reloadWorkLog, storageService } from './stores';
import { reloadWishes } from './wishlist';

/** An owner's reaction to a key another window wrote (null: every key changed). */
export type StoredKeyFollower = (key: string | null) => void;

function isLocalStorageEvent(event: StorageEvent): boolean {
  try {
    return event.storageArea === null || event.storageArea === localStorage;
  } catch {
    return false;
  }
}

/**
 * Another window over the same storage wrote a key: publish the stored value, so that this
 * window shows it and its next change starts from it instead of from a stale copy. A change of
 * the data owner (or a cleared storage) replaces every account key at once.
 */
export function followStoredChange(key: string | null): void {
  const everything = key === null || key === DATA_OWNER_KEY;
  if (everything || key === STORAGE_KEYS.SALARY_PARAMS) reloadParams();
  if (everything || key === STORAGE_KEYS.WORK_LOG) reloadWorkLog();
  if (everything || key === STORAGE_KEYS.FISHING_STATE) fishing.set(storageService.getFishingState());
  if (everything || key === STORAGE_KEYS.WISHLIST) reloadWishes();
  if (everything || key === STORAGE_KEYS.THEME_MODE) isDark.set(readIsDark());
}

/**
 * Follows the window's storage events of local storage, telling every follower, in order, the key
 * of each; gives the function that stops following. The page's entry starts it once.
 */
export function followStorageEvents(followers: readonly StoredKeyFollower[]): () => void {
  const follow = (event: StorageEvent): void => {
    if (!isLocalStorageEvent(event)) return;
    for (const tell of followers) tell(event.key);
  };
  window.addEventListener('storage', follow);
  return () => window.removeEventListener('storage', follow);
}
