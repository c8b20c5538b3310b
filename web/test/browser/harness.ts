// Shared helpers of the browser tests: the page clock, local storage, sign-in through the
// development service, and screenshots in light and dark.
import { expect, type Page } from '@playwright/test';
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import build from '../../../config/build.json' with { type: 'json' };

export const SERVICE = build.serviceOrigin.replace(/\/+$/, '');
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
    await page.clock.install({ time: ms });
    await page.clock.pauseAt(ms);
  } else {
    await page.clock.install({ time: ms });
  }
  return ms;
}

/** Writes local-storage values before any page script runs (values are JSON-encoded unless raw). */
export async function seedStorage(page: Page, values: Record<string, unknown>, raw: Record<string, string> = {}): Promise<void> {
  const entries: [string, string][] = [
    ...Object.entries(values).map(([k, v]) => [k, JSON.stringify(v)] as [string, string]),
    ...Object.entries(raw),
  ];
  await page.addInitScript((list: [string, string][]) => {
    // Seed once per test, not on every reload.
    if (sessionStorage.getItem('__seeded') === '1') return;
    for (const [k, v] of list) localStorage.setItem(k, v);
    sessionStorage.setItem('__seeded', '1');
  }, entries);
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

/** Takes a full-page screenshot in the current theme. */
export async function shoot(page: Page, name: string): Promise<string> {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  const path = `${SCREENSHOT_DIR}${name}.png`;
  await page.screenshot({ path, fullPage: true });
  return path;
}

/** Screenshots in light and dark: sets `theme_mode` and reloads between the two. */
export async function shootLightAndDark(page: Page, name: string): Promise<void> {
  for (const mode of ['light', 'dark'] as const) {
    await page.evaluate((m) => localStorage.setItem('theme_mode', JSON.stringify(m)), mode);
    await page.reload();
    await page.waitForLoadState('load');
    await shoot(page, `${name}-${mode}`);
  }
}
