// The sign-in requests of the sign-in dialog: the rules a number and a code are checked by before
// any request, the request for an SMS code and the exchange of the number and the code for a token.
// Only the dialog and the settings screen's account actions use them, so they load with those.
import { isRecord } from '../engine';
import { alertRefusedWrite } from '../store';
import { authApi, type ApiError } from './api';
import type { QueueResult } from './status';
import { setToken } from './token';

export const ERROR_PHONE = '请输入正确的手机号';
export const ERROR_CODE = '请输入 6 位验证码';
export const ERROR_SEND_FAILED = '发送失败';
export const ERROR_LOGIN_FAILED = '登录失败，请重试';
export const ERROR_NO_TOKEN = '登录失败：服务端未返回登录凭证，请重试';

/** True for an SMS code as the service sends it: exactly six digits. */
export function isSmsCode(text: string): boolean {
  return /^[0-9]{6}$/.test(text);
}

/** A failure whose error is the request's, its message the fallback when the request gave none. */
export function failedRequest(error: ApiError, fallback: string): QueueResult<never> {
  return { ok: false, error: { ...error, message: error.message || fallback } };
}

/** A failure told by its line alone (empty: nothing to show). */
export function failedWith(message: string): QueueResult<never> {
  return { ok: false, error: { message } };
}

/**
 * The line a number (and, for a sign-in, a code) is refused with before any request, both taken
 * trimmed; null when they meet the rules. A mobile number is eleven digits, the first a 1.
 */
export function signInRefusal(phone: string, code?: string): string | null {
  if (!/^1[0-9]{10}$/.test(phone.trim())) return ERROR_PHONE;
  if (code !== undefined && !isSmsCode(code.trim())) return ERROR_CODE;
  return null;
}

/** Asks the service to send a sign-in code to the number (trimmed). */
export async function sendCode(phone: string): Promise<QueueResult> {
  const refused = signInRefusal(phone);
  if (refused !== null) return failedWith(refused);
  const result = await authApi.sendSms(phone.trim(), 'login');
  return result.error ? failedRequest(result.error, ERROR_SEND_FAILED) : { ok: true };
}

/**
 * Exchanges the number and the code (both trimmed) for a bearer token and stores it; the session
 * check that shows the account is the caller's next step. A token storage refuses is told in an
 * alert, with no error line.
 */
export async function signIn(phone: string, code: string): Promise<QueueResult> {
  const refused = signInRefusal(phone, code);
  if (refused !== null) return failedWith(refused);
  const result = await authApi.loginSms(phone.trim(), code.trim());
  if (result.error) return failedRequest(result.error, ERROR_LOGIN_FAILED);
  const token = isRecord(result.data) ? result.data.token : undefined;
  if (typeof token !== 'string' || token === '') return failedWith(ERROR_NO_TOKEN);
  if (!setToken(token)) {
    // Without the stored token the session would end at once.
    alertRefusedWrite();
    return failedWith('');
  }
  return { ok: true };
}
