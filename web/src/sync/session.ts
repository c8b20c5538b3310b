// The session and its check: the stores the sign-in bar shows, the check of the stored token,
// the exchange of a phone number and an SMS code for a token, and the local sign-out.
import { get, writable } from 'svelte/store';
import { isRecord } from '../engine';
import { alertRefusedWrite } from '../store';
import { switchDataOwner } from './owner';
import { authApi, isServiceId } from './api';
import { TOKEN_STORAGE_KEY, clearToken, getToken, hasToken, setToken } from './token';
import { pullAfterSessionCheck } from './pull';
import { clearSyncStatus } from './status';

export type AuthState = 'checking' | 'signed-out' | 'signed-in';

export const authState = writable<AuthState>('checking');
export const userLabel = writable('');
export const avatarUrl = writable('');
export const authTip = writable('');

export const TIP_OFFLINE = '当前无法连接云端，本机数据仍可使用';
export const LABEL_SIGNED_IN = '已登录';
export const ERROR_PHONE = '请输入正确的手机号';
export const ERROR_CODE = '请输入 6 位验证码';
export const ERROR_SEND_FAILED = '发送失败';
export const ERROR_LOGIN_FAILED = '登录失败，请重试';
export const ERROR_NO_TOKEN = '登录失败：服务端未返回登录凭证，请重试';

/** One reload of the avatar per session within this many milliseconds. */
export const AVATAR_RELOAD_INTERVAL_MS = 60_000;

/** True for an SMS code as the service sends it: exactly six digits. */
export function isSmsCode(text: string): boolean {
  return /^[0-9]{6}$/.test(text);
}

/**
 * The outcome of a code request, a sign-in or an account action: `error` is the line to show when
 * it failed.
 */
export type SignInResult = { ok: true } | { ok: false; error: string };

/**
 * The line a number (and, for a sign-in, a code) is refused with before any request, both taken
 * trimmed; null when they meet the rules. A mobile number is eleven digits, the first a 1.
 */
export function signInRefusal(phone: string, code?: string): string | null {
  if (!/^1[0-9]{10}$/.test(phone.trim())) return ERROR_PHONE;
  if (code !== undefined && !isSmsCode(code.trim())) return ERROR_CODE;
  return null;
}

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
  if (!isRecord(profile) || !isServiceId(profile.id)) {
    authTip.set(TIP_OFFLINE);
    return;
  }
  try {
    const nickname = typeof profile.nickname === 'string' ? profile.nickname : '';
    userLabel.set(nickname !== '' ? nickname : LABEL_SIGNED_IN);
    avatarUrl.set(typeof profile.avatar_url === 'string' ? profile.avatar_url : '');
    await pullAfterSessionCheck(profile.id);
  } catch {
    // A failing pull ends the check; the user stays signed in.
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

/** Asks the service to send a sign-in code to the number (trimmed). */
export async function sendCode(phone: string): Promise<SignInResult> {
  const refused = signInRefusal(phone);
  if (refused !== null) return failed(refused);
  const result = await authApi.sendSms(phone.trim(), 'login');
  return result.error ? failed(result.error.message || ERROR_SEND_FAILED) : { ok: true };
}

function failed(error: string): SignInResult {
  return { ok: false, error };
}

/**
 * Exchanges the number and the code (both trimmed) for a bearer token and stores it; the session
 * check that shows the account is the caller's next step. A token storage refuses is told in an
 * alert, with no error line.
 */
export async function signIn(phone: string, code: string): Promise<SignInResult> {
  const refused = signInRefusal(phone, code);
  if (refused !== null) return failed(refused);
  const result = await authApi.loginSms(phone.trim(), code.trim());
  if (result.error) return failed(result.error.message || ERROR_LOGIN_FAILED);
  const token = isRecord(result.data) ? result.data.token : undefined;
  if (typeof token !== 'string' || token === '') return failed(ERROR_NO_TOKEN);
  if (!setToken(token)) {
    // Without the stored token the session would end at once.
    alertRefusedWrite();
    return failed('');
  }
  return { ok: true };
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
