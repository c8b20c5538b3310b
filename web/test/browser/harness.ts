// Shared helpers of the browser tests: the page clock, default settings, the page's dialogs, local
// storage, sign-in through the development service, and screenshots in light and dark.
import { expect, type Page } from '@playwright/test';
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { DEFAULT_PARAMS, type SalaryParams } from '../../src/engine';
import { jsonText } from '../../src/store/json-text';

/** The development service this run started (web/playwright.config.ts picks its port). */
export const SERVICE = (() => {
  const origin = process.env.VELTRIM_E2E_SERVICE_ORIGIN;
  if (!origin) throw new Error('run the browser tests through web/playwright.config.ts');
  return origin;
})();
export const SCREENSHOT_DIR = fileURLToPath(new URL('../../../test-results/screenshots/', import.meta.url));

/**
 * Fixes the page clock at a local wall-clock time of the test's time zone (Asia/Shanghai,
 * UTC+8, no daylight saving), e.g. "2025-03-10T10:30:00". Call before `page.goto`.
 * The clock then runs on from there in real time unless `paused` is set.
 */
export async function setClock(page: Page, localTime: string, opts: { paused?: boolean } = {}): Promise<number> {
  const ms = Date.parse(`${localTime}+08:00`);
  if (Number.isNaN(ms)) throw new Error(`bad local time ${localTime}`);
  if (opts.paused) {
    // pauseAt only moves forward: install a little earlier, then stop exactly at the time.
    await page.clock.install({ time: ms - 60_000 });
    await page.clock.pauseAt(ms);
  } else {
    await page.clock.install({ time: ms });
  }
  return ms;
}

/** A fresh settings record of the defaults with the given fields changed. */
export function defaultSettings(over: Partial<SalaryParams> = {}): SalaryParams {
  return { ...structuredClone(DEFAULT_PARAMS as SalaryParams), ...over };
}

export interface DialogLog {
  /** Every dialog shown, as "type: message", in order. */
  seen: string[];
  /** The answer to the next confirmation dialogs; alerts are always accepted. */
  confirmAnswer: boolean;
}

/** Records every dialog of the page and answers confirmations with `confirmAnswer`. */
export function recordDialogs(page: Page, confirmAnswer = true): DialogLog {
  const log: DialogLog = { seen: [], confirmAnswer };
  page.on('dialog', async (dialog) => {
    log.seen.push(`${dialog.type()}: ${dialog.message()}`);
    if (dialog.type() === 'confirm' && !log.confirmAnswer) await dialog.dismiss();
    else await dialog.accept();
  });
  return log;
}

/** Writes local-storage values before any page script runs (values are JSON-encoded unless raw). */
export async function seedStorage(page: Page, values: Record<string, unknown>, raw: Record<string, string> = {}): Promise<void> {
  const entries: [string, string][] = [
    ...Object.entries(values).map(([k, v]) => [k, jsonText(v) as string] as [string, string]),
    ...Object.entries(raw),
  ];
  // Seed once per test, not on every reload; each call has its own marker so that several
  // calls in one test all take effect.
  const marker = `__seeded:${Math.random().toString(36).slice(2)}`;
  await page.addInitScript(
    ({ list, marker }: { list: [string, string][]; marker: string }) => {
      if (sessionStorage.getItem(marker) === '1') return;
      for (const [k, v] of list) localStorage.setItem(k, v);
      sessionStorage.setItem(marker, '1');
    },
    { list: entries, marker },
  );
}

/** Reads every local-storage value of the page as raw text. */
export async function readStorage(page: Page): Promise<Record<string, string>> {
  return page.evaluate(() => {
    const out: Record<string, string> = {};
    for (let i = 0; i < localStorage.length; i++) {
      const k = localStorage.key(i)!;
      out[k] = localStorage.getItem(k)!;
    }
    return out;
  });
}

/** Reads one local-storage value parsed as JSON (null when absent). */
export async function readStored<T = unknown>(page: Page, key: string): Promise<T | null> {
  const text = await page.evaluate((k) => localStorage.getItem(k), key);
  return text === null ? null : (JSON.parse(text) as T);
}

/** A phone number of its own for each test, so parallel tests do not share an account. */
export function uniquePhone(): string {
  return '13' + String(Math.floor(Math.random() * 1e9)).padStart(9, '0');
}

/** Asks the development service for the last SMS code it sent to a number. */
export async function lastSmsCode(phone: string, purpose: 'login' | 'delete' = 'login'): Promise<string> {
  for (let i = 0; i < 50; i++) {
    const res = await fetch(`${SERVICE}/__test/last-code?phone=${phone}&purpose=${purpose}`);
    if (res.ok) return ((await res.json()) as { code: string }).code;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no SMS code for ${phone}`);
}

/** Sets the development service's fault switches (delay, failures, rejected token, drops). */
export async function serviceFaults(faults: Record<string, unknown>): Promise<void> {
  const res = await fetch(`${SERVICE}/__test/faults`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(faults),
  });
  expect(res.ok).toBe(true);
}

/** The local-storage key of the bearer token (kept as bare text, not JSON). */
export const TOKEN_KEY = 'veltrim_token';

/** Clears the development service's accounts, codes and fault switches. */
export async function resetService(): Promise<void> {
  const res = await fetch(`${SERVICE}/__test/reset`, { method: 'POST' });
  expect(res.ok).toBe(true);
}

async function postJson(path: string, body: unknown): Promise<{ status: number; json: Record<string, unknown> }> {
  const res = await fetch(`${SERVICE}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  const json = (await res.json().catch(() => ({}))) as Record<string, unknown>;
  return { status: res.status, json };
}

/**
 * Signs a phone number in through the development service's REST interface (SMS code, then
 * SMS sign-in) and returns the bearer token. A new number is registered on its first sign-in.
 */
export async function serviceSignIn(phone: string = uniquePhone()): Promise<{ phone: string; token: string; id: string }> {
  const sent = await postJson('/api/sms/send', { phone, purpose: 'login' });
  if (sent.status !== 200 || sent.json.code !== 'OK') throw new Error(`sms send failed: ${JSON.stringify(sent)}`);
  const code = await lastSmsCode(phone, 'login');
  const login = await postJson('/api/login/sms', { phone, code });
  const data = login.json.data as { token?: unknown } | undefined;
  if (login.status !== 200 || typeof data?.token !== 'string') throw new Error(`sms login failed: ${JSON.stringify(login)}`);
  const me = await fetch(`${SERVICE}/api/me`, {
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${data.token}` },
  });
  const profile = ((await me.json()) as { data?: { id?: unknown } }).data;
  if (!me.ok || profile?.id === undefined) throw new Error('me failed after sign-in');
  return { phone, token: data.token, id: String(profile.id) };
}

/**
 * Starts the page signed in: signs a number in through the service and seeds its token before
 * any page script runs. Call before `page.goto`.
 */
export async function signIn(page: Page, phone?: string): Promise<{ phone: string; token: string; id: string }> {
  const session = await serviceSignIn(phone);
  await seedStorage(page, {}, { [TOKEN_KEY]: session.token });
  return session;
}

/**
 * Starts the page signed in to a new account whose service keeps `kept` as its settings, newer
 * than a change of the local settings waiting in the device's outbox. The sends of the page's
 * start are cut off, so that change stays queued (the sync-status line says so) and the local
 * settings stay shown; `answer` lets the requests through and has the page send the outbox again
 * (the browser coming online), which the service answers with the settings it keeps. Call before
 * `page.goto`.
 */
export async function serviceKeepsNewerSettings(
  page: Page,
  local: Partial<SalaryParams>,
  kept: Partial<SalaryParams>,
): Promise<{ answer: () => Promise<void> }> {
  const { token, id } = await serviceSignIn();
  const put = await fetch(`${SERVICE}/api/settings`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ settings: defaultSettings(kept) }),
  });
  expect(put.ok).toBe(true);
  // Made long before the service's version, without its revision: the service keeps its own.
  const queued = { key: 'settings', revision: 1, payload: { settings: defaultSettings(local), modifiedAt: 1 } };
  await seedStorage(page, { salary_params: local, data_owner_uid: id, [`sync_outbox:${id}`]: [queued] }, { [TOKEN_KEY]: token });
  const sends = '**/api/settings';
  await page.route(sends, (route) => route.abort());
  return {
    answer: async () => {
      await page.unroute(sends);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
    },
  };
}

/** Opens the sign-in dialog from the home screen's sign-in bar (the page must be signed out). */
export async function openLoginDialog(page: Page): Promise<void> {
  await page.locator('.auth-bar').getByRole('button', { name: '手机号登录' }).click();
  await expect(page.getByRole('dialog', { name: '手机号登录' })).toBeVisible();
}

/**
 * Signs in the way a user does, in the open sign-in dialog: types the number, asks for the
 * code, reads it from the service and confirms.
 */
export async function signInThroughDialog(page: Page, phone: string = uniquePhone()): Promise<string> {
  const dialog = page.getByRole('dialog', { name: '手机号登录' });
  await dialog.locator('#login-phone').fill(phone);
  await dialog.getByRole('button', { name: '获取验证码' }).click();
  const code = await lastSmsCode(phone, 'login');
  await dialog.locator('#login-code').fill(code);
  await dialog.getByRole('button', { name: '登录', exact: true }).click();
  await expect(dialog).toBeHidden();
  return phone;
}

/** Waits until every finite CSS animation and transition of the page has finished. */
export async function settle(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const running = document
      .getAnimations()
      .filter((a) => {
        const end = a.effect?.getComputedTiming().endTime;
        return typeof end === 'number' && Number.isFinite(end);
      })
      .map((a) => a.finished.catch(() => undefined));
    await Promise.race([Promise.all(running), new Promise((r) => setTimeout(r, 2000))]);
  });
}

/** Takes a full-page screenshot in the current theme. */
export async function shoot(page: Page, name: string): Promise<string> {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  const path = `${SCREENSHOT_DIR}${name}.png`;
  await page.screenshot({ path, fullPage: true });
  return path;
}

/**
 * Screenshots in light and dark: sets `theme_mode` and reloads between the two. `prepare` runs
 * after each reload to bring the page back to the state to show (open a dialog, pick a tab).
 */
export async function shootLightAndDark(
  page: Page,
  name: string,
  prepare?: (page: Page) => Promise<void>,
): Promise<void> {
  for (const mode of ['light', 'dark'] as const) {
    await page.evaluate((m) => localStorage.setItem('theme_mode', JSON.stringify(m)), mode);
    await page.reload();
    await page.waitForLoadState('load');
    await expect(page.locator('html')).toHaveClass(mode === 'dark' ? /(^|\s)dark(\s|$)/ : /^(?!.*\bdark\b).*$/);
    if (prepare) await prepare(page);
    await settle(page);
    await shoot(page, `${name}-${mode}`);
  }
}
