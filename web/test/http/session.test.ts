// Sign-in, the session check with its pull, and sign-out against the development service.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { get } from 'svelte/store';
import { DEFAULT_PARAMS } from '../../src/engine';
import type { SalaryParams } from '../../src/engine';
import { params, workLog } from '../../src/store';
import { localStore } from '../../src/store/local-store';
import {
  authState,
  authTip,
  checkAuth,
  createOutbox,
  getToken,
  pullAfterSessionCheck,
  setToken,
  signOut,
  switchDataOwner,
  userLabel,
} from '../../src/sync';
import { askForCode, closeSignIn, stopCountdown, submitSignIn } from '../../src/ui/frame/sign-in-actions';
import { createSignInForm, type SignInForm } from '../../src/ui/frame/sign-in-form.svelte';
import {
  clearFaults,
  createAccount,
  dateKeys,
  faults,
  forgetSmsSends,
  freshDevice,
  lastCode,
  raw,
  sleep,
  stored,
  uniquePhone,
  useAccount,
} from './helpers';

const billing = { regularHourly: 40, overtimeHourly: 60, rest: false, dailyMinutes: 480, manual: true };

let form: SignInForm;

beforeEach(async () => {
  await freshDevice();
  if (form) stopCountdown(form);
  form = createSignInForm();
});
afterEach(clearFaults);

describe('SMS sign-in', () => {
  test('a first sign-in starts from the service data and sign-out brings the device records back', async () => {
    const { today, thisMonthOther } = dateKeys();
    // The account already has data at the service (from another device).
    const account = await createAccount();
    const cloudSettings: SalaryParams = { ...DEFAULT_PARAMS, monthlySalary: 16000 };
    await raw('PUT', '/api/settings', { token: account.token, body: { settings: cloudSettings, modifiedAt: 1 } });
    await raw('PUT', `/api/work-log/${thisMonthOther}`, {
      token: account.token,
      body: { minutes: 480, billing, baseRevision: 'none', modifiedAt: 2 },
    });
    await raw('POST', '/api/wishes', { token: account.token, body: { name: '耳机', price: 899, clientId: 'x1' } });

    // The signed-out user's own records on this device.
    const guestSettings = { ...DEFAULT_PARAMS, monthlySalary: 5000 };
    const guestLog = { [today]: { minutes: 30, updatedAt: 3, billing, modifiedAt: 3 } };
    const guestWishes = [{ id: '1700000000001', name: '书', price: 50, done: false }];
    localStore.set('salary_params', guestSettings);
    localStore.set('work_log', guestLog);
    localStore.set('wishlist', guestWishes);

    // This device asks for a code of its own, within a minute of the other device's.
    await forgetSmsSends();
    form.open();
    form.phone = `  ${account.phone} `;
    await askForCode(form);
    expect(form.error).toBe('');
    expect(form.step).toBe('code');
    expect(form.countdown).toBe(60);
    form.code = await lastCode(account.phone);
    await submitSignIn(form);

    expect(form.error).toBe('');
    expect(form.shown).toBe(false);
    expect(form.countdown).toBe(0);
    expect(getToken()).not.toBe('');
    expect(get(authState)).toBe('signed-in');
    expect(get(userLabel)).toBe('已登录');
    expect(stored('data_owner_uid')).toBe(account.id);
    // The service's records, and nothing of the signed-out user's was sent.
    expect(get(params).monthlySalary).toBe(16000);
    expect(Object.keys(get(workLog))).toEqual([thisMonthOther]);
    expect((stored('wishlist') as { name: string }[]).map((w) => w.name)).toEqual(['耳机']);
    const cloudLog = await raw('GET', '/api/work-log?all=1', { token: account.token });
    expect(Object.keys(cloudLog.body.data as object)).toEqual([thisMonthOther]);

    signOut();
    expect(getToken()).toBe('');
    expect(get(authState)).toBe('signed-out');
    expect(stored('salary_params')).toEqual(guestSettings);
    expect(stored('work_log')).toEqual(guestLog);
    expect(stored('wishlist')).toEqual(guestWishes);
    expect(get(params).monthlySalary).toBe(5000);
  });

  test('a wrong code is refused with the service message and stores no token', async () => {
    const phone = uniquePhone();
    form.open();
    form.phone = phone;
    await askForCode(form);
    const code = await lastCode(phone);
    form.code = code === '000000' ? '111111' : '000000';
    await submitSignIn(form);
    expect(form.error).toBe('验证码错误或已过期');
    expect(getToken()).toBe('');
    expect(form.shown).toBe(true);
  });

  test('a second code for one number within a minute is refused with the message the dialog shows', async () => {
    const phone = uniquePhone();
    form.open();
    form.phone = phone;
    await askForCode(form);
    expect(form.step).toBe('code');
    const code = await lastCode(phone);
    // Closing and opening the dialog resets its countdown; the service still keeps the minute.
    closeSignIn(form);
    form.open();
    await askForCode(form);
    expect(form.error).toMatch(/^验证码发送过于频繁，请 [0-9]+ 秒后再试$/);
    expect(form.step).toBe('phone');
    expect(await lastCode(phone)).toBe(code);
  });
});

describe('session check', () => {
  test('a rejected token signs out and keeps the account as the data owner', async () => {
    const account = await createAccount();
    useAccount(account);
    await faults({ rejectToken: account.token });
    await checkAuth();
    expect(get(authState)).toBe('signed-out');
    expect(getToken()).toBe('');
    expect(stored('data_owner_uid')).toBe(account.id);
  });

  test('a service that fails keeps the user signed in with the tip, without a pull', async () => {
    const account = await createAccount();
    setToken(account.token);
    await faults({ failNext: 1, failStatus: 502 });
    await checkAuth();
    expect(get(authState)).toBe('signed-in');
    expect(get(authTip)).toBe('当前无法连接云端，本机数据仍可使用');
    expect(stored('data_owner_uid')).toBeNull();
    // The next check clears the tip and runs the pull.
    await checkAuth();
    expect(get(authTip)).toBe('');
    expect(stored('data_owner_uid')).toBe(account.id);
  });
});

describe('the pull', () => {
  test('sends this month local days the service lacks, keeps older ones local only', async () => {
    const { today, lastMonth } = dateKeys();
    const account = await createAccount();
    useAccount(account);
    localStore.set('work_log', {
      [lastMonth]: { minutes: 200, updatedAt: 10, billing, modifiedAt: 10 },
      [today]: { minutes: 100, updatedAt: 20, billing, modifiedAt: 20 },
    });
    const result = await pullAfterSessionCheck(account.id);
    expect(result).toEqual({ ok: true });

    const cloud = await raw('GET', '/api/work-log?all=1', { token: account.token });
    const cloudDays = cloud.body.data as Record<string, { revision: number }>;
    expect(Object.keys(cloudDays)).toEqual([today]);
    const local = stored('work_log') as Record<string, { revision?: number }>;
    expect(Object.keys(local).sort()).toEqual([lastMonth, today].sort());
    expect(local[today].revision).toBe(cloudDays[today].revision);
    expect(local[lastMonth].revision).toBeUndefined();
  });

  test('no settings at the service keep the local ones; an empty wish list empties the local one', async () => {
    const account = await createAccount();
    useAccount(account);
    const local = { ...DEFAULT_PARAMS, monthlySalary: 7777 };
    localStore.set('salary_params', local);
    localStore.set('wishlist', [{ id: 3, name: '旧心愿', price: 9, done: false }]);
    expect(await pullAfterSessionCheck(account.id)).toEqual({ ok: true });
    expect(stored('salary_params')).toEqual(local);
    expect(stored('wishlist')).toEqual([]);
  });

  test('an account taking the device over from another sends none of its restored days', async () => {
    const { today } = dateKeys();
    const first = await createAccount();
    const second = await createAccount();
    // The second account used this device before and left a day of this month in its archive.
    useAccount(second);
    localStore.set('work_log', { [today]: { minutes: 90, updatedAt: 1, modifiedAt: 1 } });
    switchDataOwner(first.id);
    setToken(second.token);

    expect(await pullAfterSessionCheck(second.id)).toEqual({ ok: true });
    expect(stored('data_owner_uid')).toBe(second.id);
    expect(Object.keys(stored('work_log') as object)).toEqual([today]);
    const cloud = await raw('GET', '/api/work-log?all=1', { token: second.token });
    expect(cloud.body.data).toEqual({});
  });

  test('gives up without writing when a local change happens during the reads', async () => {
    const account = await createAccount();
    await raw('POST', '/api/wishes', { token: account.token, body: { name: '相机', price: 3000, clientId: 'c' } });
    useAccount(account);
    await faults({ delayMs: 300 });
    const pull = pullAfterSessionCheck(account.id);
    await sleep(100);
    localStore.set('wishlist', [{ id: '1', name: '本机心愿', price: 1, done: false }]);
    expect(await pull).toEqual({ ok: false });
    expect(stored('wishlist')).toEqual([{ id: '1', name: '本机心愿', price: 1, done: false }]);
  });

  test('reads nothing while the outbox cannot be emptied', async () => {
    const account = await createAccount();
    await raw('POST', '/api/wishes', { token: account.token, body: { name: '相机', price: 3000, clientId: 'c' } });
    useAccount(account);
    createOutbox(account.id).put('settings', { settings: DEFAULT_PARAMS });
    await faults({ failNext: 1 });
    expect(await pullAfterSessionCheck(account.id)).toEqual({ ok: false });
    expect(stored('wishlist')).toBeNull();
  });
});
