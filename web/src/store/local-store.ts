// The key-value adapter over the web view's local storage. It imports nothing of the program but
// the JSON text writer and the refusal's text, so that every layer can read and write storage
// through it.
import { jsonText } from './json-text';
import { REFUSED_WRITE_MESSAGE } from './result';

/** A store of JSON values under text keys. */
export interface KeyValueStore {
  /** The stored JSON value, read afresh (sharing nothing with what was set), or null when absent or unreadable. Never throws. */
  get(key: string): unknown;
  /** The stored text `get` reads (null when absent or unreadable); left out by a store that cannot tell it. Never throws. */
  text?(key: string): string | null;
  /** Stores the value as compact JSON text, at any depth; a storage failure is thrown to the caller. */
  set(key: string, value: unknown): void;
  /** Deletes the key; an absent key is no error. */
  remove(key: string): void;
}

/**
 * The device's whole store: as well as JSON values, the stored text of a key, read and written as
 * it is. The bearer token is the one value kept so.
 */
export interface DeviceStore extends KeyValueStore {
  text(key: string): string | null;
  /** Stores the text itself, not as JSON; a storage failure is thrown to the caller. */
  setText(key: string, text: string): void;
}

/**
 * Device key: the id of the account whose records stand under the plain account keys; empty for
 * the signed-out user. The one key whose raw, non-JSON text is still given back as that text.
 */
export const DATA_OWNER_KEY = 'data_owner_uid';

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    // Access itself can be refused (for example a sandboxed page).
    return null;
  }
}

/**
 * The storage to write to. While the desktop shell says its disk is nearly full, a write is
 * refused as a full storage refuses it: local storage would take it in memory, but the web view
 * could not write it out, and it would be gone at the next start.
 */
function requireStorage(): Storage {
  const found = storage();
  if (!found) throw new Error('local storage is unavailable');
  // The refusal's own text is what the settings' save shows of a storage failure.
  if (typeof window !== 'undefined' && window.__VELTRIM_DISK_FULL__ === true)
    throw new DOMException(REFUSED_WRITE_MESSAGE, 'QuotaExceededError');
  return found;
}

/** Reads stored text as JSON: empty or non-JSON text is null, except under the owner key. */
export function parseStoredText(key: string, raw: string | null): unknown {
  if (raw === null || raw === '') return null;
  try {
    return JSON.parse(raw) as unknown;
  } catch {
    return key === DATA_OWNER_KEY ? raw : null;
  }
}

function storedText(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export const localStore: DeviceStore = {
  get: (key) => parseStoredText(key, storedText(key)),
  text: storedText,
  set(key, value) {
    const text = jsonText(value);
    const target = requireStorage();
    if (text === undefined) {
      // Nothing of a value JSON cannot express would survive a read; keep the key absent.
      target.removeItem(key);
      return;
    }
    target.setItem(key, text);
  },
  setText(key, text) {
    requireStorage().setItem(key, text);
  },
  remove(key) {
    requireStorage().removeItem(key);
  },
};
