// The REST client: one request per call, every outcome turned into an ApiResult, nothing thrown.
import { SERVICE_ORIGIN } from '../config';
import { isRecord } from '../engine';
import { jsonText } from '../store';
import { getToken, clearToken } from './token';

/** The service's origin; every path is appended to it. */
export const API_BASE_URL: string = SERVICE_ORIGIN;

/** A request that has no answer status after this long is aborted. */
export const REQUEST_TIMEOUT_MS = 15_000;

/** A revision as the service gives it: opaque text or number. */
export type Revision = string | number;

/** The JSON object the service answers with; every field but `code` may be missing. */
export interface ApiEnvelope {
  code: string;
  message?: string;
  data?: unknown;
  revision?: Revision;
  modifiedAt?: number;
  applied?: boolean;
}

export interface ApiError {
  /** The client's or the service's error code; absent when the answer carried none. */
  code?: string;
  message: string;
}

export interface ApiResult<T = unknown> {
  data: T | null | undefined;
  error: ApiError | null;
  revision?: Revision;
  modifiedAt?: number;
  applied?: boolean;
}

/** The user record of the current-user request. */
export interface UserProfile {
  id: number | string;
  nickname: string;
  avatar_url: string;
  phone: string;
}

export const MESSAGE_STALE_SESSION = '账号已切换，请重新操作';
export const MESSAGE_UNAUTHORIZED = '登录已过期';
export const MESSAGE_NETWORK = '网络异常，请检查网络后重试';

/** An answer's body before it is checked. */
type Envelope = Partial<Record<keyof ApiEnvelope, unknown>>;

function asEnvelope(value: unknown): Envelope {
  return isRecord(value) ? (value as Envelope) : {};
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

async function readEnvelope(response: Response): Promise<Envelope> {
  try {
    return asEnvelope(JSON.parse(await response.text()));
  } catch {
    // Unreadable (the time-out may strike here too) or not JSON.
    return {};
  }
}

function success<T>(envelope: Envelope): ApiResult<T> {
  const result: ApiResult<T> = { data: envelope.data as T | undefined, error: null };
  const { revision, modifiedAt, applied } = envelope;
  if (typeof revision === 'string' || typeof revision === 'number') result.revision = revision;
  if (typeof modifiedAt === 'number' && Number.isFinite(modifiedAt)) result.modifiedAt = modifiedAt;
  if (typeof applied === 'boolean') result.applied = applied;
  return result;
}

function failure<T>(code: string | undefined, message: string): ApiResult<T> {
  const error: ApiError = code === undefined ? { message } : { code, message };
  return { data: null, error };
}

/**
 * Texts from this many UTF-16 code units on are sent as a Blob of their UTF-8 bytes, the bytes a
 * text body is sent as: Chromium copies a text body several times over on its way out (the
 * settings with 10,000 extra-income records, 0.8 MB, took 32 ms to hand over; as a Blob, 10 ms).
 */
const BLOB_BODY_FROM = 64 * 1024;

/** Sends one request to the service and reports its outcome; never throws. */
export async function apiRequest<T = unknown>(method: string, path: string, body?: unknown): Promise<ApiResult<T>> {
  const token = getToken();
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (token !== '') headers.Authorization = `Bearer ${token}`;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), REQUEST_TIMEOUT_MS);
  try {
    let response: Response;
    try {
      const init: RequestInit = { method, headers, signal: controller.signal };
      // Settings stored this turn are sent as the text written: the body takes it.
      const text = body === undefined ? undefined : jsonText(body);
      if (text !== undefined) init.body = text.length < BLOB_BODY_FROM ? text : new Blob([text]);
      response = await fetch(API_BASE_URL + path, init);
    } catch {
      return failure('NETWORK', MESSAGE_NETWORK);
    }
    const envelope = await readEnvelope(response);
    if (getToken() !== token) return failure('STALE_SESSION', MESSAGE_STALE_SESSION);
    if (response.status >= 200 && response.status <= 299 && envelope.code === 'OK') return success<T>(envelope);
    if (response.status === 401) {
      clearToken();
      return failure('UNAUTHORIZED', nonEmptyText(envelope.message) ?? MESSAGE_UNAUTHORIZED);
    }
    const code = typeof envelope.code === 'string' ? envelope.code : undefined;
    return failure(code, nonEmptyText(envelope.message) ?? `请求失败(${response.status})`);
  } finally {
    clearTimeout(timer);
  }
}

/** A path segment: date keys and ids are sent percent-encoded so that no value can change the path. */
function segment(value: string | number): string {
  return encodeURIComponent(String(value));
}

/** A known revision: 0, the empty text and no value count as none. */
export function isKnownRevision(value: unknown): value is Revision {
  return (typeof value === 'number' && value !== 0 && Number.isFinite(value)) || (typeof value === 'string' && value !== '');
}

export type SmsPurpose = 'login' | 'delete';

export const authApi = {
  sendSms(phone: string, purpose: SmsPurpose = 'login') {
    return apiRequest<unknown>('POST', '/api/sms/send', { phone, purpose });
  },
  loginSms(phone: string, code: string) {
    return apiRequest<{ token?: unknown } | null>('POST', '/api/login/sms', { phone, code });
  },
  me() {
    return apiRequest<UserProfile>('GET', '/api/me');
  },
  revokeSessions() {
    return apiRequest<unknown>('POST', '/api/sessions/revoke', {});
  },
  deleteAccount(code: string) {
    return apiRequest<unknown>('POST', '/api/account/delete', { code, confirm: 'DELETE' });
  },
};

export const dataApi = {
  exportAccount() {
    return apiRequest<unknown>('GET', '/api/account/export');
  },
  getSettings() {
    return apiRequest<unknown>('GET', '/api/settings');
  },
  saveSettings(settings: unknown, baseRevision: unknown, modifiedAt: unknown) {
    const body: Record<string, unknown> = { settings };
    if (isKnownRevision(baseRevision)) body.baseRevision = baseRevision;
    body.modifiedAt = modifiedAt;
    return apiRequest<unknown>('PUT', '/api/settings', body);
  },
  getWorkLog(year: number, month: number) {
    const y = String(year).padStart(4, '0');
    return apiRequest<unknown>('GET', `/api/work-log?all=1&year=${y}&month=${month}`);
  },
  saveWorkLog(date: string, minutes: unknown, billing: unknown, baseRevision: unknown, modifiedAt: unknown) {
    return apiRequest<unknown>('PUT', '/api/work-log/' + segment(date), { minutes, billing, baseRevision, modifiedAt });
  },
  getWishes() {
    return apiRequest<unknown>('GET', '/api/wishes');
  },
  addWish(name: unknown, price: unknown, clientId: unknown) {
    return apiRequest<{ id?: unknown } | null>('POST', '/api/wishes', { name, price, clientId });
  },
  updateWish(id: string | number, patch: unknown) {
    return apiRequest<unknown>('PUT', '/api/wishes/' + segment(id), patch);
  },
  removeWish(id: string | number) {
    return apiRequest<unknown>('DELETE', '/api/wishes/' + segment(id));
  },
  saveProfile(nickname: string) {
    return apiRequest<unknown>('PUT', '/api/profile', { nickname });
  },
  uploadAvatar(image: string) {
    return apiRequest<unknown>('POST', '/api/profile/avatar', { image });
  },
};
