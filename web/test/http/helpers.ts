// Shared steps of the HTTP suite: talking to the development service directly (accounts,
// SMS codes, fault switches) beside the client under test, which talks to it through the
// forwarding proxy (./proxy.ts) that can rewrite chosen answers.
import { inject } from 'vitest';
import { get } from 'svelte/store';
import { startStore, type OutboxQueue } from '../../src/store';
import { localStore } from '../../src/store/local-store';
import { runningFlushes, setToken, startSync, switchDataOwner, syncStatus } from '../../src/sync';
import type { Rewrite } from './proxy';

export { published } from '../published';

/** The queue functions the actions hand their changes to; none unless a test asks for them. */
let actionsQueue: OutboxQueue | null = null;

/** As the page's entry does: the store on local storage (jsdom's here), the sync layer on its port. */
function startDevice(): void {
  startSync(startStore(localStore, actionsQueue));
}

/** From now on the actions queue their changes with these functions, as the page's entry has them. */
export function queueActions(queue: OutboxQueue): void {
  actionsQueue = queue;
  startDevice();
}

startDevice();

export const SERVICE = inject('serviceOrigin');
const PROXY = inject('proxyOrigin');

export function uniquePhone(): string {
  return '13' + String(Math.floor(Math.random() * 1e9)).padStart(9, '0');
}

/** One request to the service, outside the client under test. */
export async function raw(
  method: string,
  path: string,
  opts: { token?: string; body?: unknown } = {},
): Promise<{ status: number; body: Record<string, unknown> }> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (opts.token) headers.Authorization = `Bearer ${opts.token}`;
  const res = await fetch(SERVICE + path, {
    method,
    headers,
    body: opts.body === undefined ? undefined : JSON.stringify(opts.body),
  });
  const text = await res.text();
  return { status: res.status, body: text ? (JSON.parse(text) as Record<string, unknown>) : {} };
}

export async function lastCode(phone: string, purpose: 'login' | 'delete' = 'login'): Promise<string> {
  const res = await raw('GET', `/__test/last-code?phone=${phone}&purpose=${purpose}`);
  if (res.status !== 200) throw new Error(`no code for ${phone}`);
  return res.body.code as string;
}

export interface Account {
  token: string;
  id: string;
  phone: string;
}

/** Registers (or signs in) a number directly at the service and gives its token and id. */
export async function createAccount(phone = uniquePhone()): Promise<Account> {
  await raw('POST', '/api/sms/send', { body: { phone, purpose: 'login' } });
  const login = await raw('POST', '/api/login/sms', { body: { phone, code: await lastCode(phone) } });
  const token = (login.body.data as { token: string }).token;
  const me = await raw('GET', '/api/me', { token });
  return { token, id: String((me.body.data as { id: number }).id), phone };
}

/** Makes the account the signed-in owner of the device's data, as the pull would. */
export function useAccount(account: Account): void {
  setToken(account.token);
  switchDataOwner(account.id);
}

export async function faults(switches: Record<string, unknown>): Promise<void> {
  const res = await raw('POST', '/__test/faults', { body: switches });
  if (res.status !== 200) throw new Error('faults refused');
}

/** Lets a number that was just sent a code be sent another at once (the service limits sends). */
export async function forgetSmsSends(): Promise<void> {
  const res = await raw('POST', '/__test/forget-sms-sends');
  if (res.status !== 200) throw new Error('forgetting SMS sends refused');
}

/** Has the proxy rewrite (or hold back) the next answers to the given requests of the client. */
export async function rewriteAnswers(...rewrites: Rewrite[]): Promise<void> {
  const res = await fetch(PROXY + '/__proxy/rewrites', { method: 'POST', body: JSON.stringify(rewrites) });
  if (res.status !== 200) throw new Error('rewrites refused');
}

export async function clearFaults(): Promise<void> {
  await faults({ delayMs: 0, failNext: 0, failStatus: 500, rejectToken: false, dropNext: 0 });
  const res = await fetch(PROXY + '/__proxy/rewrites', { method: 'DELETE' });
  if (res.status !== 200) throw new Error('clearing rewrites refused');
}

/** A clean device between tests: nothing stored, the stores started afresh on it, no run in flight, no status. */
export async function freshDevice(): Promise<void> {
  await Promise.all([...runningFlushes.values()]);
  localStorage.clear();
  startDevice();
  syncStatus.set('');
  await clearFaults();
}

export function stored(key: string): unknown {
  const text = localStorage.getItem(key);
  return text === null ? null : (JSON.parse(text) as unknown);
}

export function status(): string {
  return get(syncStatus);
}

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Today's date key and one of last month, in local time. */
export function dateKeys(): { today: string; thisMonthOther: string; lastMonth: string; year: number; month: number } {
  const now = new Date();
  const pad = (n: number) => String(n).padStart(2, '0');
  const key = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  const other = new Date(now.getFullYear(), now.getMonth(), now.getDate() === 1 ? 2 : 1);
  const last = new Date(now.getFullYear(), now.getMonth() - 1, 15);
  return { today: key(now), thisMonthOther: key(other), lastMonth: key(last), year: now.getFullYear(), month: now.getMonth() + 1 };
}
