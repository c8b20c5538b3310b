// Shared set-up of the home screen's browser tests: settings, seeded records and a fixed clock.
import { expect, type Page } from '@playwright/test';
import type { SalaryParams, WorkLogEntry } from '../../../src/engine';
import { defaultSettings, readStored, seedStorage, setClock } from '../harness';

/** A Monday with no holidays near it, and the Sunday before it. */
export const WORKDAY = '2026-03-09';
export const SUNDAY = '2026-03-08';

/** 7500 a month, 09:00 to 18:00 with lunch from 12:00 to 13:00: ¥43.10 an hour. */
export function settings(over: Partial<SalaryParams> = {}): SalaryParams {
  return defaultSettings({ monthlySalary: 7500, ...over });
}

export function typedEntry(minutes: number, regularHourly = 43.1): WorkLogEntry {
  return {
    minutes,
    updatedAt: 1,
    billing: { regularHourly, overtimeHourly: regularHourly * 1.5, rest: false, dailyMinutes: 480, manual: true },
  } as WorkLogEntry;
}

export interface Seed {
  settings?: Partial<SalaryParams>;
  workLog?: Record<string, WorkLogEntry>;
  slacking?: { isFishing: boolean; startAt: number };
  theme?: 'light' | 'dark';
}

/** Seeds the records, fixes the clock at a local time (paused unless told) and opens the home screen. */
export async function openHome(page: Page, localTime: string, seed: Seed = {}, opts: { running?: boolean } = {}): Promise<number> {
  const values: Record<string, unknown> = { salary_params: settings(seed.settings) };
  if (seed.workLog) values.work_log = seed.workLog;
  if (seed.slacking) values.fishing_state = seed.slacking;
  values.theme_mode = seed.theme ?? 'light';
  await seedStorage(page, values);
  const ms = opts.running ? await setClock(page, localTime) : await setClock(page, localTime, { paused: true });
  await page.goto('/');
  await expect(page.locator('.hero-card')).toBeVisible();
  return ms;
}

export async function storedLog(page: Page): Promise<Record<string, WorkLogEntry>> {
  return (await readStored<Record<string, WorkLogEntry>>(page, 'work_log')) ?? {};
}

export async function storedParams(page: Page): Promise<SalaryParams> {
  return (await readStored<SalaryParams>(page, 'salary_params')) as SalaryParams;
}

/** The accessible text of the countdown (hours, minutes and seconds). */
export function countdown(page: Page) {
  return page.locator('.countdown-odometer .sr-only');
}
