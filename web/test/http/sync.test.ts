// The sync engine against the development service: queued settings and days, answers that keep
// the service's newer version, wishes, time-outs, rejected tokens and a change of owner.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { DEFAULT_PARAMS } from '../../src/engine';
import type { SalaryParams } from '../../src/engine';
import { params, wishlist, workLog } from '../../src/store';
import { localStore } from '../../src/store/local-store';
import {
  apiRequest,
  createOutbox,
  dataApi,
  flushOutbox,
  getToken,
  queueSettings,
  queueWishCreate,
  queueWishDelete,
  queueWishUpdate,
  queueWorkLogDay,
  setToken,
  switchDataOwner,
} from '../../src/sync';
import {
  clearFaults,
  createAccount,
  dateKeys,
  faults,
  freshDevice,
  published,
  raw,
  sleep,
  status,
  stored,
  useAccount,
} from './helpers';

const SYNCED = '已按最新修改同步';
const KEPT = '本机修改已保留，等待同步';

function settings(monthlySalary: number): SalaryParams {
  return { ...DEFAULT_PARAMS, monthlySalary };
}

function outboxKeys(owner: string): string[] {
  return createOutbox(owner)
    .entries()
    .map((e) => e.key);
}

beforeEach(freshDevice);
afterEach(async () => {
  vi.useRealTimers();
  await clearFaults();
});

describe('settings', () => {
  test('a queued change reaches the service and its revision is kept for the next change', async () => {
    const account = await createAccount();
    useAccount(account);
    const result = await queueSettings(settings(12000));
    expect(result).toEqual({ ok: true, data: null });
    expect(status()).toBe(SYNCED);
    expect(outboxKeys(account.id)).toEqual([]);

    const cloud = await raw('GET', '/api/settings', { token: account.token });
    expect((cloud.body.data as SalaryParams).monthlySalary).toBe(12000);
    expect(stored(`settings_revision:${account.id}`)).toBe(cloud.body.revision);

    // The next change is based on that revision.
    const entry = createOutbox(account.id);
    setToken(''); // hold it in the outbox to look at it
    await queueSettings(settings(13000));
    expect((entry.entries()[0].payload as { baseRevision: unknown }).baseRevision).toBe(cloud.body.revision);
  });

  test('the service keeping a newer version replaces the local settings and the store publishes them', async () => {
    const account = await createAccount();
    await raw('PUT', '/api/settings', {
      token: account.token,
      body: { settings: settings(20000), modifiedAt: Date.now() + 60_000 },
    });
    useAccount(account);
    localStore.set('salary_params', settings(9000));
    const shown = published(params);
    const result = await queueSettings(settings(9000));
    shown.stop();

    expect(result.ok).toBe(true);
    expect((stored('salary_params') as SalaryParams).monthlySalary).toBe(20000);
    expect(shown.values.map((p) => p.monthlySalary)).toEqual([20000]);
    expect(status()).toBe(SYNCED);
  });

  test('a newer local change queued while the request ran is kept and rebased', async () => {
    const account = await createAccount();
    const older = await raw('PUT', '/api/settings', {
      token: account.token,
      body: { settings: settings(20000), modifiedAt: Date.now() + 60_000 },
    });
    useAccount(account);
    localStore.set('salary_params', settings(9000));
    await faults({ delayMs: 400 });
    const shown = published(params);
    const first = queueSettings(settings(9000));
    await sleep(100);
    localStore.set('salary_params', settings(9500));
    const second = await queueSettings(settings(9500));
    await first;
    shown.stop();

    // The answer (applied false) did not overwrite the newer local settings.
    expect((stored('salary_params') as SalaryParams).monthlySalary).toBe(9500);
    expect(shown.values).toEqual([]);
    expect(second.error?.code).toBe('PENDING_SYNC');
    const [queued] = createOutbox(account.id).entries();
    expect(queued.key).toBe('settings');
    expect((queued.payload as { baseRevision: unknown }).baseRevision).toBe(older.body.revision);
  });
});

describe('work-log days', () => {
  test('an accepted day takes the service revision and modification time', async () => {
    const account = await createAccount();
    useAccount(account);
    const { today } = dateKeys();
    const billing = { regularHourly: 40, overtimeHourly: 60, rest: false, dailyMinutes: 480, manual: true };
    localStore.set('work_log', { [today]: { minutes: 300, updatedAt: 1000, billing, modifiedAt: 1000 } });
    const result = await queueWorkLogDay(today, 300, billing);
    expect(result.ok).toBe(true);

    const cloud = await raw('GET', '/api/work-log?all=1', { token: account.token });
    const day = (cloud.body.data as Record<string, { minutes: number; revision: number; modifiedAt: number }>)[today];
    expect(day.minutes).toBe(300);
    expect(stored('work_log')).toEqual({
      [today]: { minutes: 300, updatedAt: 1000, billing, modifiedAt: day.modifiedAt, revision: day.revision },
    });
    expect(stored(`work_conflicts:${account.id}`)).toEqual([]);
  });

  test('a day the service holds in a newer version becomes the service day', async () => {
    const account = await createAccount();
    const { today } = dateKeys();
    const cloudBilling = { regularHourly: 50, overtimeHourly: 75, rest: false, dailyMinutes: 480, manual: true };
    const later = Date.now() + 60_000;
    const put = await raw('PUT', `/api/work-log/${today}`, {
      token: account.token,
      body: { minutes: 480, billing: cloudBilling, baseRevision: 'none', modifiedAt: later },
    });
    useAccount(account);
    localStore.set('work_log', { [today]: { minutes: 120, updatedAt: 5, modifiedAt: 5 } });
    const shown = published(workLog);
    const result = await queueWorkLogDay(today, 120, undefined);
    shown.stop();

    expect(result.ok).toBe(true);
    expect(shown.values.map((log) => log[today]?.minutes)).toEqual([480]);
    expect(stored('work_log')).toEqual({
      [today]: { updatedAt: later, minutes: 480, billing: cloudBilling, revision: put.body.revision, modifiedAt: later },
    });
  });

  test('a refused entry holds back the later ones; nothing is lost and the order is kept', async () => {
    const account = await createAccount();
    useAccount(account);
    const { today } = dateKeys();
    localStore.set('work_log', { [today]: { minutes: 60, updatedAt: 1, modifiedAt: 1 } });
    await faults({ failNext: 1, failStatus: 503 });
    const first = await queueSettings(settings(11000));
    expect(first.error?.code).toBe('PENDING_SYNC');
    expect(status()).toBe(KEPT);

    const second = await queueWorkLogDay(today, 60, undefined);
    expect(second.ok).toBe(true);
    expect(outboxKeys(account.id)).toEqual([]);
    const cloud = await raw('GET', '/api/settings', { token: account.token });
    expect((cloud.body.data as SalaryParams).monthlySalary).toBe(11000);
  });

  test('a dropped connection keeps the change queued', async () => {
    const account = await createAccount();
    useAccount(account);
    await faults({ dropNext: 1 });
    const result = await queueSettings(settings(10500));
    expect(result.error?.code).toBe('PENDING_SYNC');
    expect(outboxKeys(account.id)).toEqual(['settings']);
    await flushOutbox();
    expect(outboxKeys(account.id)).toEqual([]);
  });
});

describe('wishes', () => {
  test('a wish created and ticked before its id is known goes out as the creation, then the change', async () => {
    const account = await createAccount();
    useAccount(account);
    const clientId = '1700000000123';
    localStore.set('wishlist', [{ id: clientId, name: '新手机', price: 4999, done: false }]);
    const shown = published(wishlist);
    await faults({ delayMs: 200 });
    const created = queueWishCreate('新手机', 4999, clientId);
    const ticked = await queueWishUpdate(clientId, { done: true });
    expect(ticked.error?.code).toBe('PENDING_SYNC');
    const createdResult = await created;
    await clearFaults();
    await flushOutbox();

    const map = stored(`wish_ids:${account.id}`) as Record<string, number>;
    expect(typeof map[clientId]).toBe('number');
    expect(createdResult).toEqual({ ok: true, data: { id: map[clientId] } });
    expect(stored('wishlist')).toEqual([{ id: map[clientId], name: '新手机', price: 4999, done: false }]);
    const cloud = await raw('GET', '/api/wishes', { token: account.token });
    expect(cloud.body.data).toEqual([{ id: map[clientId], name: '新手机', price: 4999, done: true }]);
    // The screen hears of the wish once, under the service's id: the change of it stored nothing new.
    shown.stop();
    expect(shown.values).toEqual([[{ id: map[clientId], name: '新手机', price: 4999, done: false }]]);
    expect(outboxKeys(account.id)).toEqual([]);
  });

  test('deleting a wish the service does not have counts as done', async () => {
    const account = await createAccount();
    useAccount(account);
    const shown = published(wishlist);
    const result = await queueWishDelete(987654);
    shown.stop();
    expect(result.ok).toBe(true);
    // The list had no such wish: there is nothing new for the screen.
    expect(shown.values).toEqual([]);
    expect(status()).toBe(SYNCED);
    expect(outboxKeys(account.id)).toEqual([]);
  });

  test('a change of a wish whose creation never reached the service waits without a request', async () => {
    const account = await createAccount();
    useAccount(account);
    const result = await queueWishUpdate('1700000000999', { done: true });
    expect(result.error?.code).toBe('PENDING_SYNC');
    expect(status()).toBe('');
    expect(outboxKeys(account.id)).toEqual(['wish-update:1700000000999']);
  });
});

describe('failures of the request', () => {
  test('no answer within 15 seconds is a network failure and the change stays queued', async () => {
    const account = await createAccount();
    useAccount(account);
    await faults({ delayMs: 20_000 });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const read = dataApi.getSettings();
    const queued = queueSettings(settings(15000));
    await vi.advanceTimersByTimeAsync(14_900);
    let settled = false;
    void read.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(200);
    expect(await read).toEqual({ data: null, error: { code: 'NETWORK', message: '网络异常，请检查网络后重试' } });
    expect((await queued).error?.code).toBe('PENDING_SYNC');
    vi.useRealTimers();
    expect(status()).toBe(KEPT);
    expect(outboxKeys(account.id)).toEqual(['settings']);
    expect(getToken()).toBe(account.token);
  });

  test('a 401 answer removes the token and keeps the change for the same account', async () => {
    const account = await createAccount();
    useAccount(account);
    await faults({ rejectToken: account.token });
    const result = await queueSettings(settings(8800));
    expect(result).toMatchObject({ ok: false, error: { code: 'PENDING_SYNC' }, signedOut: true });
    expect(getToken()).toBe('');
    expect(outboxKeys(account.id)).toEqual(['settings']);
    expect(stored('data_owner_uid')).toBe(account.id);

    // Later changes still queue for the account and go out once it is signed in again.
    await queueSettings(settings(8900));
    await clearFaults();
    setToken(account.token);
    await flushOutbox();
    const cloud = await raw('GET', '/api/settings', { token: account.token });
    expect((cloud.body.data as SalaryParams).monthlySalary).toBe(8900);
  });

  test('a token changed while the request ran ends it as a stale session, whatever the answer', async () => {
    const account = await createAccount();
    useAccount(account);
    await faults({ delayMs: 300, rejectToken: account.token });
    const pending = apiRequest('GET', '/api/me');
    await sleep(100);
    setToken('another-token');
    expect(await pending).toEqual({ data: null, error: { code: 'STALE_SESSION', message: '账号已切换，请重新操作' } });
    // The 401 that came in after the change did not remove the new token.
    expect(getToken()).toBe('another-token');
  });

  test('a 401 to one request makes the others in flight stale', async () => {
    const account = await createAccount();
    useAccount(account);
    await faults({ rejectToken: account.token });
    const results = await Promise.all([dataApi.getSettings(), dataApi.getWishes()]);
    const codes = results.map((r) => r.error?.code).sort();
    expect(codes).toEqual(['STALE_SESSION', 'UNAUTHORIZED']);
    expect(getToken()).toBe('');
  });

  test('the owner changing while a request runs applies nothing and keeps the entry', async () => {
    const account = await createAccount();
    await raw('PUT', '/api/settings', {
      token: account.token,
      body: { settings: settings(30000), modifiedAt: Date.now() + 60_000 },
    });
    useAccount(account);
    localStore.set('salary_params', settings(7000));
    await faults({ delayMs: 300 });
    const queued = queueSettings(settings(7000));
    await sleep(100);
    switchDataOwner('');
    localStore.set('salary_params', settings(1234));
    const result = await queued;

    expect(result.error?.code).toBe('PENDING_SYNC');
    expect((stored('salary_params') as SalaryParams).monthlySalary).toBe(1234);
    expect(status()).toBe('');
    expect(outboxKeys(account.id)).toEqual(['settings']);
    // Back with the account, the entry goes out and the service's newer version comes in.
    await clearFaults();
    switchDataOwner(account.id);
    await flushOutbox();
    expect(outboxKeys(account.id)).toEqual([]);
    expect((stored('salary_params') as SalaryParams).monthlySalary).toBe(30000);
  });
});
