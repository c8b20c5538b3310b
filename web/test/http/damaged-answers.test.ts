// Answers that are not what the client may take, made by the proxy in front of the development
// service: kept versions, pulled records, an account id and a new wish id that are damaged never
// replace the local records; the change stays queued. And a sign-in made while a session check
// with the old token still waits for its answer.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_PARAMS } from '../../src/engine';
import type { SalaryParams } from '../../src/engine';
import { followStoredChange, params, workLog } from '../../src/store';
import { localStore } from '../../src/store/local-store';
import {
  authState,
  authTip,
  checkAuth,
  createOutbox,
  flushOutbox,
  queueSettings,
  queueWishCreate,
  queueWorkLogDay,
  setToken,
  userLabel,
} from '../../src/sync';
import { submitSignIn } from '../../src/ui/frame/sign-in-actions';
import { createSignInForm, type SignInForm } from '../../src/ui/frame/sign-in-form.svelte';
import {
  clearFaults,
  createAccount,
  dateKeys,
  forgetSmsSends,
  freshDevice,
  lastCode,
  raw,
  rewriteAnswers,
  status,
  stored,
  useAccount,
} from './helpers';

const KEPT = '本机修改已保留，等待同步';
const SYNCED = '已按最新修改同步';
const billing = { regularHourly: 40, overtimeHourly: 60, rest: false, dailyMinutes: 480, manual: true };
const mySettings: SalaryParams = { ...DEFAULT_PARAMS, monthlySalary: 12345 };

function outboxKeys(owner: string): string[] {
  return createOutbox(owner)
    .entries()
    .map((e) => e.key);
}

beforeEach(freshDevice);
afterEach(clearFaults);

describe('a damaged answer to a send is a failed send', () => {
  test.each<[string, unknown]>([
    ['a text', 'garbage'],
    ['a list', [mySettings]],
  ])('settings kept by the service as %s: the local settings stay and the change waits', async (_name, data) => {
    const account = await createAccount();
    useAccount(account);
    localStore.set('salary_params', mySettings);
    await rewriteAnswers({ method: 'PUT', path: '/api/settings', envelope: { applied: false, data, revision: 999 } });

    const result = await queueSettings(mySettings);
    expect(result.error?.code).toBe('PENDING_SYNC');
    expect(status()).toBe(KEPT);
    expect(stored('salary_params')).toEqual(mySettings);
    expect(stored(`settings_revision:${account.id}`)).toBeNull();
    expect(outboxKeys(account.id)).toEqual(['settings']);

    // The next run, answered as the service answers, sends it.
    await flushOutbox();
    expect(status()).toBe(SYNCED);
    expect(outboxKeys(account.id)).toEqual([]);
    expect(stored('salary_params')).toEqual(mySettings);
  });

  test.each<[string, unknown]>([
    ['text minutes and billing', { minutes: 'many', billing: 'x' }],
    ['a rate of 1e308', { minutes: 480, billing: { ...billing, overtimeHourly: 1e308 } }],
    ['more minutes than a day has', { minutes: 1441, billing }],
  ])('a day kept by the service with %s: the typed day stays', async (_name, data) => {
    const account = await createAccount();
    useAccount(account);
    const { today } = dateKeys();
    const day = { minutes: 300, updatedAt: 1000, billing, modifiedAt: 1000 };
    localStore.set('work_log', { [today]: day });
    await rewriteAnswers({
      method: 'PUT',
      path: `/api/work-log/${today}`,
      envelope: { applied: false, data, revision: 77 },
    });

    const result = await queueWorkLogDay(today, 300, billing);
    expect(result.error?.code).toBe('PENDING_SYNC');
    expect(status()).toBe(KEPT);
    expect(stored('work_log')).toEqual({ [today]: day });
    expect(outboxKeys(account.id)).toEqual([`work:${today}`]);
  });

  test('a new wish answered with an id that is an object keeps its local id and stays listed', async () => {
    const account = await createAccount();
    useAccount(account);
    const wish = { id: '1750000000000', name: '相机', price: 3000, done: false };
    localStore.set('wishlist', [wish]);
    await rewriteAnswers({ method: 'POST', path: '/api/wishes', envelope: { data: { id: { value: 1 } } } });

    const result = await queueWishCreate(wish.name, wish.price, wish.id);
    expect(result.ok).toBe(false);
    expect(status()).toBe(KEPT);
    expect(stored('wishlist')).toEqual([wish]);
    expect(stored(`wish_ids:${account.id}`)).toBeNull();
    expect(outboxKeys(account.id)).toEqual([`wish-create:${wish.id}`]);

    await flushOutbox();
    const cloud = await raw('GET', '/api/wishes', { token: account.token });
    const [created] = cloud.body.data as { id: number }[];
    expect(stored('wishlist')).toEqual([{ ...wish, id: created.id }]);
  });
});

describe('stored outbox entries that can never be sent', () => {
  test('are dropped, and the sound entry behind them reaches the service', async () => {
    const account = await createAccount();
    useAccount(account);
    const { today } = dateKeys();
    localStore.set(`sync_outbox:${account.id}`, [
      null,
      { key: 5 },
      { key: `work:${today}`, revision: 'x', payload: null },
      { key: 'settings', revision: 1, payload: { settings: mySettings } },
    ]);
    await flushOutbox();
    expect(status()).toBe(SYNCED);
    expect(stored(`sync_outbox:${account.id}`)).toEqual([]);
    const cloud = await raw('GET', '/api/settings', { token: account.token });
    expect(cloud.body.data).toEqual(mySettings);
  });
});

describe('the session check and its pull take only what they can read', () => {
  test('an account id that is an object: the owner and the records stay, the tip shows', async () => {
    const account = await createAccount();
    useAccount(account);
    // Written behind the store, as another window writes: published the same way.
    localStore.set('salary_params', mySettings);
    followStoredChange('salary_params');
    await rewriteAnswers({ method: 'GET', path: '/api/me', envelope: { data: { id: { x: 1 }, nickname: '', avatar_url: '' } } });

    await checkAuth();
    expect(stored('data_owner_uid')).toBe(account.id);
    expect(stored('salary_params')).toEqual(mySettings);
    expect(stored('account_archive:[object Object]')).toBeNull();
    expect(get(params).monthlySalary).toBe(12345);
    expect(get(authState)).toBe('signed-in');
    expect(get(authTip)).toBe('当前无法连接云端，本机数据仍可使用');
  });

  test('pulled days with rates no settings give, or more minutes than a day, leave the local days', async () => {
    const account = await createAccount();
    const { today, thisMonthOther } = dateKeys();
    const localDays = {
      [today]: { minutes: 300, updatedAt: 10, billing, modifiedAt: 10, revision: 1 },
      [thisMonthOther]: { minutes: 200, updatedAt: 10, billing, modifiedAt: 10, revision: 2 },
    };
    useAccount(account);
    localStore.set('salary_params', mySettings);
    localStore.set('work_log', localDays);
    const cloudDays = {
      [today]: { minutes: 480, updatedAt: 20, billing: { ...billing, regularHourly: 1e308 }, revision: 5, modifiedAt: 20 },
      [thisMonthOther]: { minutes: 5000, updatedAt: 20, billing, revision: 6, modifiedAt: 20 },
    };
    await rewriteAnswers(
      { method: 'GET', path: '/api/work-log', envelope: { data: cloudDays } },
      { method: 'GET', path: '/api/settings', envelope: { data: { ...mySettings, payDay: 'soon' }, revision: 9 } },
    );

    await checkAuth();
    expect(get(authTip)).toBe('');
    expect(stored('work_log')).toEqual(localDays);
    expect(get(workLog)).toEqual(localDays);
    expect(stored('salary_params')).toEqual(mySettings);
    // Nothing was sent for the dates the service answered.
    const cloud = await raw('GET', '/api/work-log?all=1', { token: account.token });
    expect(cloud.body.data).toEqual({});
  });

  test('a pulled wish list with an unreadable wish leaves the local list whole', async () => {
    const account = await createAccount();
    useAccount(account);
    const wishes = [{ id: 4, name: '书', price: 30, done: false }];
    localStore.set('wishlist', wishes);
    await rewriteAnswers({
      method: 'GET',
      path: '/api/wishes',
      envelope: { data: [{ id: 5, name: '伞', price: 80, done: false }, { id: {}, name: 7 }] },
    });
    await checkAuth();
    expect(stored('wishlist')).toEqual(wishes);
  });
});

describe('a sign-in while the session check of the old token waits for its answer', () => {
  test('is checked with its own token and ends signed in, without the connection tip', async () => {
    const old = await createAccount();
    const next = await createAccount();
    setToken(old.token);
    // The old token's check gets its answer only after the sign-in is over.
    await rewriteAnswers({ method: 'GET', path: '/api/me', holdMs: 1500 });
    const first = checkAuth();

    await forgetSmsSends();
    await raw('POST', '/api/sms/send', { body: { phone: next.phone, purpose: 'login' } });
    const form = createSignInForm();
    form.phone = next.phone;
    form.code = await lastCode(next.phone);
    await submitSignIn(form);
    expect(stored('data_owner_uid')).toBe(next.id);
    expect([get(authState), get(userLabel), get(authTip)]).toEqual(['signed-in', '已登录', '']);

    await first;
    expect([get(authState), get(userLabel), get(authTip)]).toEqual(['signed-in', '已登录', '']);
    expect(stored('data_owner_uid')).toBe(next.id);
  });
});
