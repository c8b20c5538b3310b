// Direct calls to the development service's REST interface, for tests that need an account's
// data on the service side without going through the screens.
import { lastSmsCode, SERVICE } from './harness';

interface Envelope<T = unknown> {
  code: string;
  message?: string;
  data?: T;
  revision?: unknown;
}

export async function serviceCall<T = unknown>(method: string, path: string, token?: string, body?: unknown): Promise<Envelope<T>> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const res = await fetch(`${SERVICE}${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  return (await res.json()) as Envelope<T>;
}

/** Signs a phone number in on the service (signing it up on first use) and gives the bearer token. */
export async function serviceLogin(phone: string): Promise<string> {
  const sent = await serviceCall('POST', '/api/sms/send', undefined, { phone, purpose: 'login' });
  if (sent.code !== 'OK') throw new Error(`sms: ${sent.code} ${sent.message}`);
  const code = await lastSmsCode(phone, 'login');
  const login = await serviceCall<{ token: string }>('POST', '/api/login/sms', undefined, { phone, code });
  if (login.code !== 'OK' || !login.data?.token) throw new Error(`login: ${login.code} ${login.message}`);
  return login.data.token;
}
