// A device whose clock was wrong for a while (a year ahead, or back in 2000 after a flat clock
// battery): every change made through the app's own actions, while the clock was wrong and after
// it was put right, reaches the service and stays on the device.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_PARAMS } from '../../src/engine';
import type { SalaryParams } from '../../src/engine';
import { commitParams, params, recordWorkMinutes, workLog } from '../../src/store';
import {
  createOutbox,
  queueSettings,
  queueWishCreate,
  queueWishDelete,
  queueWishUpdate,
  queueWorkLogDay,
  runningFlushes,
} from '../../src/sync';
import { clearFaults, createAccount, freshDevice, queueActions, raw, status, stored, useAccount } from './helpers';
import type { Account } from './helpers';

const SYNCED = '已按最新修改同步';
const YEAR_MS = 365 * 24 * 3600_000;
/** Where a clock without its battery starts again. */
const FLAT_BATTERY = new Date(2000, 0, 1, 9, 0, 0).getTime();

// As the page's entry does: the actions queue their changes (the store publishes what the sync
// layer replaced by itself).
queueActions({ queueSettings, queueWorkLogDay, queueWishCreate, queueWishUpdate, queueWishDelete });

/** Waits until no outbox run is under way. */
async function settle(): Promise<void> {
  while (runningFlushes.size > 0) await Promise.all([...runningFlushes.values()]);
}

/** The day edited: a fixed day of the real current month, so every clock below edits the same record. */
function editedDay(realNow: number): { date: Date; key: string } {
  const now = new Date(realNow);
  const date = new Date(now.getFullYear(), now.getMonth(), 1, 12, 0, 0);
  const key = `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-01`;
  return { date, key };
}

interface Kind {
  name: string;
  change(value: number, realNow: number): void;
  /** The value of the record as the device stores it, as the app shows it and as the service keeps it. */
  read(account: Account, realNow: number): Promise<{ device: unknown; shown: unknown; service: unknown }>;
}

const settingsKind: Kind = {
  name: 'the monthly salary',
  change(value) {
    commitParams({ ...(DEFAULT_PARAMS as SalaryParams), monthlySalary: value });
  },
  async read(account) {
    const cloud = await raw('GET', '/api/settings', { token: account.token });
    return {
      device: (stored('salary_params') as SalaryParams | null)?.monthlySalary,
      shown: get(params).monthlySalary,
      service: (cloud.body.data as SalaryParams | null)?.monthlySalary,
    };
  },
};

const dayKind: Kind = {
  name: 'the minutes of a work day',
  change(value, realNow) {
    recordWorkMinutes(editedDay(realNow).date, value);
  },
  async read(account, realNow) {
    const { key } = editedDay(realNow);
    const cloud = await raw('GET', '/api/work-log?all=1', { token: account.token });
    const days = cloud.body.data as Record<string, { minutes: number }>;
    return {
      device: (stored('work_log') as Record<string, { minutes: number }> | null)?.[key]?.minutes,
      shown: get(workLog)[key]?.minutes,
      service: days[key]?.minutes,
    };
  },
};

beforeEach(freshDevice);
afterEach(async () => {
  vi.useRealTimers();
  await settle();
  await clearFaults();
});

describe('a clock that was wrong', () => {
  test.each([
    { kind: settingsKind, clock: 'a year ahead', ahead: YEAR_MS },
    { kind: settingsKind, clock: 'back in 2000', ahead: null },
    { kind: dayKind, clock: 'a year ahead', ahead: YEAR_MS },
    { kind: dayKind, clock: 'back in 2000', ahead: null },
  ] as { kind: Kind; clock: string; ahead: number | null }[])('$kind.name: changed with the clock $clock, then after it was put right', async ({ kind, ahead }) => {
    const realNow = Date.now();
    const wrong = ahead === null ? FLAT_BATTERY : realNow + ahead;
    const account = await createAccount();
    useAccount(account);
    vi.useFakeTimers({ toFake: ['Date'] });

    const steps: [number, number][] = [
      [realNow, 300], // the first change, which the service does not hold yet
      [wrong, 360], // made while the clock is wrong
      [realNow + 60_000, 420], // made after the clock was put right
    ];
    for (const [clock, value] of steps) {
      vi.setSystemTime(clock);
      kind.change(value, realNow);
      await settle();
      expect(await kind.read(account, realNow), `the change to ${value}`).toEqual({ device: value, shown: value, service: value });
      expect(status()).toBe(SYNCED);
      expect(createOutbox(account.id).entries()).toEqual([]);
    }
  });
});
