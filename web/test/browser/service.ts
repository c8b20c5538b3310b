// Direct calls to the development service's REST interface, for tests that read or change an
// account's data on the service side without going through the screens.
import { SERVICE } from './harness';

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
