// The one follower of the storage events another window over the same storage raises: each key
// another window wrote is published as the store's own writes are, and told to the other owners
// of stored values (the session), or null when the whole storage was cleared.
import { storeLayer } from './connect';
import { publishStored } from './publish';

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
  publishStored(storeLayer(), key);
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
