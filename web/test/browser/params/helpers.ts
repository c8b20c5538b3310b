// Helpers of the settings-screen tests: opening the screen and signing in through the
// development service's REST endpoints.
import { expect, type Locator, type Page } from '@playwright/test';
import { SERVICE, lastSmsCode, readStored, uniquePhone } from '../harness';

/** Opens the settings tab of a page that has already loaded the app. */
export async function openSettings(page: Page): Promise<Locator> {
  await page.locator('.tab-item', { hasText: '设置' }).click();
  const screen = page.locator('.page', { has: page.locator('.banner-text', { hasText: '把规则调成自己的样子' }) });
  await expect(screen).toBeVisible();
  return screen;
}

/** Loads the app and opens the settings tab. */
export async function gotoSettings(page: Page): Promise<Locator> {
  await page.goto('/');
  return openSettings(page);
}

async function callService(method: string, path: string, body?: unknown, token = ''): Promise<{ status: number; json: Record<string, unknown> }> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const res = await fetch(`${SERVICE}${path}`, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = (await res.json().catch(() => ({}))) as Record<string, unknown>;
  return { status: res.status, json };
}

export interface Account {
  phone: string;
  token: string;
  id: string;
}

/** Registers and signs in a fresh account over the service's REST interface. */
export async function signInAccount(): Promise<Account> {
  const phone = uniquePhone();
  const sent = await callService('POST', '/api/sms/send', { phone, purpose: 'login' });
  expect(sent.json.code).toBe('OK');
  const code = await lastSmsCode(phone, 'login');
  const login = await callService('POST', '/api/login/sms', { phone, code });
  expect(login.json.code).toBe('OK');
  const token = String((login.json.data as { token: unknown }).token);
  const me = await callService('GET', '/api/me', undefined, token);
  expect(me.json.code).toBe('OK');
  return { phone, token, id: String((me.json.data as { id: unknown }).id) };
}

/** The HTTP status of the current-user request made with a token. */
export async function meStatus(token: string): Promise<number> {
  return (await callService('GET', '/api/me', undefined, token)).status;
}

/** Waits until the session check's pull has made the account the owner of the device's data. */
export async function waitForOwner(page: Page, id: string): Promise<void> {
  await expect.poll(() => readStored(page, 'data_owner_uid'), { timeout: 10_000 }).toBe(id);
}

/** Every local-storage key of the page. */
export async function storageKeys(page: Page): Promise<string[]> {
  return page.evaluate(() => Object.keys(localStorage));
}
