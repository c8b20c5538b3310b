// The bearer token: the one stored value kept as bare text, outside the JSON values.
import { syncStorage } from './context';

export const TOKEN_STORAGE_KEY = 'veltrim_token';

/** The stored token, or "" when there is none or storage cannot be read. */
export function getToken(): string {
  try {
    return syncStorage().text(TOKEN_STORAGE_KEY) ?? '';
  } catch {
    return '';
  }
}

/** Stores the token text; never throws, and tells whether storage took it. */
export function setToken(token: string): boolean {
  try {
    syncStorage().setText(TOKEN_STORAGE_KEY, token);
    return true;
  } catch {
    return false;
  }
}

/** Removes the token; a refused removal is ignored. */
export function clearToken(): void {
  try {
    syncStorage().remove(TOKEN_STORAGE_KEY);
  } catch {
    // Nothing to do without storage.
  }
}

export function hasToken(): boolean {
  return getToken() !== '';
}
