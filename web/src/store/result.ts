// What a store action reports, and the one report of a change this device could not store.

/** The outcome of a store action: what it stored, or the message the user was shown. */
export type StoreResult<T = void> = { ok: true; value: T } | { ok: false; message: string };

/** What the user is told when this device refuses to store a change. */
export const REFUSED_WRITE_MESSAGE = '本机存储失败，修改未能保存';

/** Shows a message in the page's alert dialog, where there is one. */
export function showAlert(message: string): void {
  if (typeof window !== 'undefined' && typeof window.alert === 'function') window.alert(message);
}

/** Tells the user that a change could not be stored on this device. */
export function alertRefusedWrite(): void {
  showAlert(REFUSED_WRITE_MESSAGE);
}

/** Runs a write of local storage; a write storage refuses gives the refusal, told to nobody. */
export function attemptWrite<T>(write: () => T): StoreResult<T> {
  try {
    return { ok: true, value: write() };
  } catch {
    return { ok: false, message: REFUSED_WRITE_MESSAGE };
  }
}

/**
 * Runs a write of local storage for a change the user made; when storage refuses it the user is
 * told, and the refusal is returned, so the caller shows nothing as saved and queues nothing.
 */
export function storeLocally<T>(write: () => T): StoreResult<T> {
  const result = attemptWrite(write);
  if (!result.ok) showAlert(result.message);
  return result;
}
