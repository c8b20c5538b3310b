// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { get } from 'svelte/store';
import {
  authState,
  authTip,
  checkAuth,
  clearSyncStatus,
  createAvatarRefresher,
  followStoredToken,
  sendCode,
  setToken,
  signIn,
  userLabel,
} from '../../../src/sync';
import type { MemoryStore } from '../memory-store';
import { freshDevice } from './device';
import { fakeFetch, okAnswer, type Answer } from './fake-fetch';
import { A, billing, localSettings } from './fixtures';

let store: MemoryStore;

beforeEach(() => {
  store = freshDevice();
  clearSyncStatus();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('sendCode and signIn', () => {
  test.each<[string, () => Promise<unknown>, Answer[], unknown, number, string | null]>([
    ['a number the rules refuse asks nothing', () => sendCode('2380000000'), [okAnswer()], { ok: false, error: { message: '请输入正确的手机号' } }, 0, null],
    ['a code sent', () => sendCode(' 13800000000 '), [okAnswer()], { ok: true }, 1, null],
    ['a refusal without a message', () => sendCode('13800000000'), [{ status: 500, body: '{"code":"X"}' }], { ok: false, error: { code: 'X', message: '请求失败(500)' } }, 1, null],
    ['a code the rules refuse asks nothing', () => signIn('13800000000', '12345'), [okAnswer()], { ok: false, error: { message: '请输入 6 位验证码' } }, 0, null],
    ['a refused sign-in', () => signIn('13800000000', '123456'), [{ status: 400, body: '{"code":"BAD_CODE","message":"验证码错误"}' }], { ok: false, error: { code: 'BAD_CODE', message: '验证码错误' } }, 1, null],
    ['an answer without a token', () => signIn('13800000000', '123456'), [okAnswer({})], { ok: false, error: { message: '登录失败：服务端未返回登录凭证，请重试' } }, 1, null],
    ['a sign-in', () => signIn(' 13800000000', '123456 '), [okAnswer({ token: 'new' })], { ok: true }, 1, 'new'],
  ])('%s', async (_name, act, answers, result, requests, token) => {
    const sent = fakeFetch(...answers);
    expect(await act()).toEqual(result);
    expect(sent).toHaveLength(requests);
    expect(sent.map((r) => JSON.parse(r.body ?? '{}').phone)).toEqual(requests === 0 ? [] : ['13800000000']);
    expect(store.text('veltrim_token')).toBe(token);
  });

  test('a token storage refuses is told in an alert, with no error line', async () => {
    fakeFetch(okAnswer({ token: 'new' }));
    store.failKey = 'veltrim_token';
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    expect(await signIn('13800000000', '123456')).toEqual({ ok: false, error: { message: '' } });
    expect(alert.mock.calls).toEqual([['本机存储失败，修改未能保存']]);
    expect(store.text('veltrim_token')).toBeNull();
  });
});

describe('session check', () => {
  test('without a token: signed out, no request; concurrent calls share one check', async () => {
    const sent = fakeFetch(okAnswer());
    const states: string[] = [];
    const stop = authState.subscribe((s) => states.push(s));
    const first = checkAuth();
    expect(checkAuth()).toBe(first);
    await first;
    stop();
    expect(states.slice(-2)).toEqual(['checking', 'signed-out']);
    expect(sent).toEqual([]);
  });
});

describe('a sign-in while a check with the old token still runs', () => {
  test('gets a check of its own with the new token; the old check shows nothing when it ends', async () => {
    setToken('old');
    let answerOld: (response: Response) => void = () => {};
    const checked: string[] = [];
    const envelope = (data: unknown) => new Response(JSON.stringify({ code: 'OK', data }), { status: 200 });
    vi.stubGlobal('fetch', (url: string, init: RequestInit = {}) => {
      const path = new URL(url).pathname;
      const auth = (init.headers as Record<string, string>).Authorization ?? '';
      if (path === '/api/me') checked.push(auth);
      if (path === '/api/me' && auth === 'Bearer old') return new Promise<Response>((resolve) => (answerOld = resolve));
      if (path === '/api/me') return Promise.resolve(envelope({ id: 7, nickname: '新号', avatar_url: '' }));
      if (path === '/api/login/sms') return Promise.resolve(envelope({ token: 'new' }));
      return Promise.resolve(envelope(null));
    });
    const first = checkAuth();
    const login = signIn('13800000000', '123456').then(() => checkAuth());
    await vi.waitFor(() => expect(checked).toEqual(['Bearer old', 'Bearer new']));
    await new Promise((resolve) => setTimeout(resolve, 20));
    answerOld(envelope({ id: 6, nickname: '旧号', avatar_url: '' }));
    await Promise.all([first, login]);
    expect([get(authState), get(userLabel), get(authTip)]).toEqual(['signed-in', '新号', '']);
    expect(store.texts.get('data_owner_uid')).toBe('"7"');
  });
});

describe('a check that a newer one replaces while the pull loads', () => {
  test('pulls nothing: the owner goes straight to the newer check\'s account', async () => {
    setToken('old');
    const envelope = (data: unknown) => new Response(JSON.stringify({ code: 'OK', data }), { status: 200 });
    vi.stubGlobal('fetch', (url: string, init: RequestInit = {}) => {
      const path = new URL(url).pathname;
      const auth = (init.headers as Record<string, string>).Authorization ?? '';
      if (path === '/api/me' && auth === 'Bearer old') return Promise.resolve(envelope({ id: 6, nickname: '旧号', avatar_url: '' }));
      if (path === '/api/me') return Promise.resolve(envelope({ id: 7, nickname: '新号', avatar_url: '' }));
      return Promise.resolve(envelope(null));
    });
    // The old check shows its account just before it loads the pull; the sign-in lands while
    // the pull's module is on its way.
    let newer: Promise<void> | null = null;
    const stop = userLabel.subscribe((label) => {
      if (label === '旧号' && newer === null) {
        queueMicrotask(() => {
          setToken('new');
          newer = checkAuth();
        });
      }
    });
    await checkAuth();
    await vi.waitFor(() => expect(newer).not.toBeNull());
    await newer;
    stop();
    expect([get(authState), get(userLabel)]).toEqual(['signed-in', '新号']);
    expect(store.get('data_owner_uid')).toBe('7');
    expect(Object.keys(store.dump()).filter((key) => key.endsWith(':6'))).toEqual([]);
  });
});

describe('the session check takes only an account id that is one', () => {
  beforeEach(() => {
    store = freshDevice({
      data_owner_uid: A,
      salary_params: localSettings,
      work_log: { '2026-03-02': { minutes: 300, updatedAt: 5, billing, modifiedAt: 5 } },
      wishlist: [{ id: 'c1', name: '书', price: 30, done: false }],
    });
    setToken('t');
  });

  test.each<[string, unknown]>([
    ['an object', { n: 1 }],
    ['a list', [1]],
    ['empty text', ''],
    ['a boolean', true],
    ['missing', undefined],
  ])('an id that is %s: the owner and the records stay, the tip shows', async (_name, id) => {
    const sent = fakeFetch(okAnswer({ id, nickname: '小明', avatar_url: '' }));
    await checkAuth();
    expect(sent).toHaveLength(1);
    expect(store.get('data_owner_uid')).toBe(A);
    expect(store.get('salary_params')).toEqual(localSettings);
    expect(store.get('account_archive:[object Object]')).toBeNull();
    expect(Object.keys(store.dump()).filter((k) => k.startsWith('account_archive:'))).toEqual([]);
    expect(get(authState)).toBe('signed-in');
    expect(get(authTip)).toBe('当前无法连接云端，本机数据仍可使用');
  });

  test('an id that is a number names the account', async () => {
    fakeFetch(okAnswer({ id: 10001, nickname: '小明', avatar_url: '' }), okAnswer(null), okAnswer({}), okAnswer([]));
    await checkAuth();
    expect(store.get('data_owner_uid')).toBe(A);
    expect(get(userLabel)).toBe('小明');
    expect(get(authTip)).toBe('');
  });
});

describe('another window signing in or out', () => {
  test('a removed token shows signed out at once; a key other than the token is not followed', async () => {
    const sent = fakeFetch(okAnswer({ id: 7, nickname: '小明', avatar_url: '' }));
    setToken('t');
    followStoredToken('veltrim_token');
    // The check the new token started, joined.
    await checkAuth();
    expect([get(authState), get(userLabel)]).toEqual(['signed-in', '小明']);
    store.remove('veltrim_token');
    followStoredToken('salary_params');
    expect(get(authState)).toBe('signed-in');
    followStoredToken(null);
    expect([get(authState), get(userLabel)]).toEqual(['signed-out', '']);
    expect(sent.filter((r) => new URL(r.url).pathname === '/api/me')).toHaveLength(1);
  });
});

describe('avatar refresher', () => {
  function setup(loaded: string | Error = 'https://img/new.png') {
    let url = 'https://img/old.png';
    let session = 'token-1';
    let clock = 0;
    const loadUrl = vi.fn(async () => {
      if (loaded instanceof Error) throw loaded;
      return loaded;
    });
    const refresh = createAvatarRefresher({
      getSession: () => session,
      getUrl: () => url,
      setUrl: (u) => (url = u),
      loadUrl,
      now: () => clock,
    });
    return {
      refresh,
      loadUrl,
      url: () => url,
      setUrl: (u: string) => (url = u),
      setSession: (s: string) => (session = s),
      tick: (ms: number) => (clock += ms),
    };
  }

  test('reloads once per session per minute; a new session may reload at once', async () => {
    const r = setup();
    await r.refresh('https://img/old.png');
    expect(r.url()).toBe('https://img/new.png');
    await r.refresh('https://img/new.png');
    expect(r.url()).toBe('');
    expect(r.loadUrl).toHaveBeenCalledTimes(1);
    r.setUrl('https://img/x.png');
    r.tick(60_000);
    await r.refresh('https://img/x.png');
    expect(r.loadUrl).toHaveBeenCalledTimes(2);
    r.setUrl('https://img/y.png');
    r.setSession('token-2');
    await r.refresh('https://img/y.png');
    expect(r.loadUrl).toHaveBeenCalledTimes(3);
  });

  test('ignores a URL that is not the one shown, and keeps the placeholder for the same URL or an error', async () => {
    const same = setup('https://img/old.png');
    await same.refresh('https://img/other.png');
    expect(same.loadUrl).not.toHaveBeenCalled();
    expect(same.url()).toBe('https://img/old.png');
    await same.refresh('https://img/old.png');
    expect(same.url()).toBe('');

    const failing = setup(new Error('down'));
    await failing.refresh('https://img/old.png');
    expect(failing.url()).toBe('');
  });
});
