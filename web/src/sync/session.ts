// The session and its check: the stores the sign-in bar shows, the check of the stored token
// (with the pull that follows it), the local sign-out and the avatar's reload. The sign-in
// requests themselves are in ./sign-in, which loads with the sign-in dialog.
import { get, writable } from 'svelte/store';
import { isId, isRecord } from '../engine';
import { switchDataOwner } from './owner';
import { authApi } from './api';
import { TOKEN_STORAGE_KEY, clearToken, getToken, hasToken } from './token';
import { clearSyncStatus } from './status';

export type AuthState = 'checking' | 'signed-out' | 'signed-in';

export const authState = writable<AuthState>('checking');
export const userLabel = writable('');
export const avatarUrl = writable('');
export const authTip = writable('');

export const TIP_OFFLINE = '当前无法连接云端，本机数据仍可使用';
export const LABEL_SIGNED_IN = '已登录';

/** One reload of the avatar per session within this many milliseconds. */
export const AVATAR_RELOAD_INTERVAL_MS = 60_000;

let authCheckInFlight: Promise<void> | null = null;
/** The token the check under way was started with. */
let authCheckToken = '';
/** Raised by every check that starts; a check that is no longer the latest leaves the stores alone. */
let authCheckCount = 0;

function showSignedOut(): void {
  authState.set('signed-out');
  userLabel.set('');
  avatarUrl.set('');
}

async function runAuthCheck(): Promise<void> {
  const check = ++authCheckCount;
  authState.set('checking');
  authTip.set('');
  if (!hasToken()) {
    showSignedOut();
    return;
  }
  authState.set('signed-in');
  const result = await authApi.me();
  // A sign-in (here or in another window) started a check of its own meanwhile: that one shows
  // the outcome, not this one, whose token is gone.
  if (check !== authCheckCount) return;
  if (result.error && result.error.code !== 'UNAUTHORIZED') {
    // Another request's 401 may have removed the token while this one ran: the session has
    // ended, whichever answer came first.
    if (!hasToken()) {
      showSignedOut();
      return;
    }
    authTip.set(TIP_OFFLINE);
    return;
  }
  if (result.error) {
    clearToken();
    showSignedOut();
    return;
  }
  const profile = result.data;
  // Without an account id the device's data would be handed to an owner no account has: the
  // answer counts as one the service failed to give.
  if (!isRecord(profile) || !isId(profile.id)) {
    authTip.set(TIP_OFFLINE);
    return;
  }
  try {
    const nickname = typeof profile.nickname === 'string' ? profile.nickname : '';
    userLabel.set(nickname !== '' ? nickname : LABEL_SIGNED_IN);
    avatarUrl.set(typeof profile.avatar_url === 'string' ? profile.avatar_url : '');
    // The pull comes in a chunk of its own: only a signed-in page needs it. A newer check
    // started while it loaded does the pull itself.
    const { pullAfterSessionCheck } = await import('./pull');
    if (check !== authCheckCount) return;
    await pullAfterSessionCheck(profile.id);
  } catch {
    // A failing pull (or a chunk that does not load) ends the check; the user stays signed in.
  }
}

/**
 * Starts the session check, or joins the one under way when that one runs with the token stored
 * now. A check started with another token (before a sign-in stored a new one) is not joined: the
 * new token gets a check of its own.
 */
export function checkAuth(): Promise<void> {
  if (authCheckInFlight && authCheckToken === getToken()) return authCheckInFlight;
  authCheckToken = getToken();
  const check: Promise<void> = runAuthCheck()
    .catch(() => {
      // Nothing of a check escapes to its callers.
    })
    .finally(() => {
      if (authCheckInFlight === check) authCheckInFlight = null;
    });
  authCheckInFlight = check;
  return check;
}

/**
 * Another window wrote the token (or cleared the storage) as it signed in or out: a removed token
 * is shown signed out at once (that window has already put the records away), a new one is
 * checked like a sign-in here. Other keys are not the session's.
 */
export function followStoredToken(key: string | null): void {
  if (key !== TOKEN_STORAGE_KEY && key !== null) return;
  if (!hasToken()) {
    clearSyncStatus();
    showSignedOut();
    return;
  }
  // A check under way with the old token is not joined: the new one gets a check of its own.
  void checkAuth();
}

/** Signs out on this device only: the account's records go to its archive, nothing is asked of the service. */
export function signOut(): void {
  clearSyncStatus();
  clearToken();
  switchDataOwner('');
  showSignedOut();
}

export interface AvatarRefresherOptions {
  /** The current session's identity; empty when there is none. */
  getSession: () => string;
  /** The avatar URL shown now. */
  getUrl: () => string;
  setUrl: (url: string) => void;
  /** A fresh avatar URL, or nothing. */
  loadUrl: () => Promise<string | null | undefined>;
  /** Clock in milliseconds; the system clock when absent. */
  now?: () => number;
}

/** Replaces a failing avatar by the placeholder and reloads its URL at most once a minute per session. */
export function createAvatarRefresher(options: AvatarRefresherOptions): (failedUrl: string) => Promise<void> {
  const now = options.now ?? (() => Date.now());
  let calls = 0;
  let lastSession: string | null = null;
  let lastReloadAt = Number.NEGATIVE_INFINITY;
  return async (failedUrl: string) => {
    const session = options.getSession();
    if (!session || !failedUrl || failedUrl !== options.getUrl()) return;
    const call = ++calls;
    options.setUrl('');
    const at = now();
    if (lastSession === session && at - lastReloadAt < AVATAR_RELOAD_INTERVAL_MS) return;
    lastSession = session;
    lastReloadAt = at;
    let loaded: string | null | undefined;
    try {
      loaded = await options.loadUrl();
    } catch {
      return;
    }
    if (call !== calls || options.getSession() !== session || options.getUrl() !== '') return;
    if (loaded && loaded !== failedUrl) options.setUrl(loaded);
  };
}

export const refreshAvatarUrl = createAvatarRefresher({
  getSession: getToken,
  getUrl: () => get(avatarUrl),
  setUrl: (url) => avatarUrl.set(url),
  loadUrl: async () => {
    const result = await authApi.me();
    if (result.error || !isRecord(result.data)) return undefined;
    return typeof result.data.avatar_url === 'string' ? result.data.avatar_url : undefined;
  },
});
