// The session check, SMS sign-in and the local sign-out, with the stores the sign-in bar and
// the sign-in dialog show.
import { get, writable } from 'svelte/store';
import { isRecord } from '../engine';
import { alertRefusedWrite, reloadParams, reloadWorkLog } from '../store';
import { localStore } from '../store/local-store';
import { switchDataOwner } from './owner';
import { authApi, isServiceId } from './api';
import { TOKEN_STORAGE_KEY, clearToken, getToken, hasToken, setToken } from './token';
import { pullAfterSessionCheck } from './pull';
import { clearSyncStatus } from './status';

export type AuthState = 'checking' | 'signed-out' | 'signed-in';
export type LoginStep = 'phone' | 'code';

export const authState = writable<AuthState>('checking');
export const userLabel = writable('');
export const avatarUrl = writable('');
export const loginError = writable('');
export const authTip = writable('');
export const showLoginModal = writable(false);
export const loginPhone = writable('');
export const loginCode = writable('');
export const loginSending = writable(false);
export const loginCountdown = writable(0);
export const loginStep = writable<LoginStep>('phone');
export const loggingIn = writable(false);

export const TIP_OFFLINE = '当前无法连接云端，本机数据仍可使用';
export const LABEL_SIGNED_IN = '已登录';
export const ERROR_PHONE = '请输入正确的手机号';
export const ERROR_CODE = '请输入 6 位验证码';
export const ERROR_SEND_FAILED = '发送失败';
export const ERROR_LOGIN_FAILED = '登录失败，请重试';
export const ERROR_NO_TOKEN = '登录失败：服务端未返回登录凭证，请重试';

/** Seconds before another code may be asked for. */
export const LOGIN_CODE_COOLDOWN_SECONDS = 60;
/** One reload of the avatar per session within this many milliseconds. */
export const AVATAR_RELOAD_INTERVAL_MS = 60_000;

const PHONE_RULE = /^1[0-9]{10}$/;
const CODE_RULE = /^[0-9]{6}$/;

let loginCountdownTimer: ReturnType<typeof setInterval> | null = null;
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
    reloadWorkLog();
    reloadParams();
  } catch {
    // A failing pull or reload ends the check; the user stays signed in.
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

export function openLogin(): void {
  loginStep.set('phone');
  loginError.set('');
  loginCountdown.set(0);
  showLoginModal.set(true);
}

export function closeLogin(): void {
  if (get(loginSending) || get(loggingIn)) return;
  showLoginModal.set(false);
  stopLoginCountdown();
}

export function stopLoginCountdown(): void {
  if (loginCountdownTimer !== null) {
    clearInterval(loginCountdownTimer);
    loginCountdownTimer = null;
  }
}

export function startLoginCountdown(): void {
  stopLoginCountdown();
  loginCountdownTimer = setInterval(() => {
    const next = get(loginCountdown) - 1;
    if (next <= 0) {
      loginCountdown.set(0);
      stopLoginCountdown();
    } else {
      loginCountdown.set(next);
    }
  }, 1000);
}

/** Asks the service to send a sign-in code to the typed number. */
export async function sendLoginCode(): Promise<void> {
  const phone = get(loginPhone).trim();
  if (!PHONE_RULE.test(phone)) {
    loginError.set(ERROR_PHONE);
    return;
  }
  if (get(loginSending) || get(loginCountdown) > 0) return;
  loginSending.set(true);
  loginError.set('');
  const result = await authApi.sendSms(phone, 'login');
  loginSending.set(false);
  if (result.error) {
    loginError.set(result.error.message || ERROR_SEND_FAILED);
    return;
  }
  loginStep.set('code');
  loginCountdown.set(LOGIN_CODE_COOLDOWN_SECONDS);
  startLoginCountdown();
}

/** Exchanges the typed number and code for a bearer token, then checks the session. */
export async function submitLogin(): Promise<void> {
  if (get(loggingIn)) return;
  const phone = get(loginPhone).trim();
  const code = get(loginCode).trim();
  if (!PHONE_RULE.test(phone)) {
    loginError.set(ERROR_PHONE);
    return;
  }
  if (!CODE_RULE.test(code)) {
    loginError.set(ERROR_CODE);
    return;
  }
  loggingIn.set(true);
  loginError.set('');
  const result = await authApi.loginSms(phone, code);
  loggingIn.set(false);
  if (result.error) {
    loginError.set(result.error.message || ERROR_LOGIN_FAILED);
    return;
  }
  const token = isRecord(result.data) ? result.data.token : undefined;
  if (typeof token !== 'string' || token === '') {
    loginError.set(ERROR_NO_TOKEN);
    return;
  }
  if (!setToken(token)) {
    // Without the stored token the session would end at once; the dialog stays open.
    alertRefusedWrite();
    return;
  }
  loginCountdown.set(0);
  stopLoginCountdown();
  showLoginModal.set(false);
  await checkAuth();
}

/**
 * Another window signed in or out: a removed token is shown signed out at once (that window
 * has already put the records away), a new one is checked like a sign-in here.
 */
export function followStoredToken(): void {
  if (!hasToken()) {
    clearSyncStatus();
    showSignedOut();
    return;
  }
  // A check under way with the old token is not joined: the new one gets a check of its own.
  void checkAuth();
}

if (typeof window !== 'undefined') {
  window.addEventListener('storage', (event) => {
    if (event.key === TOKEN_STORAGE_KEY || event.key === null) followStoredToken();
  });
}

/** Signs out on this device only: the account's records go to its archive, nothing is asked of the service. */
export function signOut(): void {
  clearSyncStatus();
  clearToken();
  switchDataOwner(localStore, '');
  reloadWorkLog();
  reloadParams();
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
