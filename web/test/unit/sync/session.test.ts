// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { get } from 'svelte/store';
import {
  authState,
  checkAuth,
  closeLogin,
  createAvatarRefresher,
  loggingIn,
  loginCode,
  loginCountdown,
  loginError,
  loginPhone,
  loginSending,
  loginStep,
  openLogin,
  sendLoginCode,
  showLoginModal,
  authTip,
  setToken,
  stopLoginCountdown,
  submitLogin,
  userLabel,
} from '../../../src/sync';
import { fakeFetch, okAnswer } from './fake-fetch';

beforeEach(() => {
  localStorage.clear();
  loginPhone.set('');
  loginCode.set('');
  loginError.set('');
  loginSending.set(false);
  loggingIn.set(false);
  stopLoginCountdown();
  loginCountdown.set(0);
  showLoginModal.set(false);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('sign-in dialog', () => {
  test.each([
    ['1380000000', '123456', '请输入正确的手机号'],
    ['23800000000', '123456', '请输入正确的手机号'],
    ['1380000000a', '123456', '请输入正确的手机号'],
    ['13800000000', '12345', '请输入 6 位验证码'],
    ['13800000000', '12345a', '请输入 6 位验证码'],
    ['13800000000', '1234567', '请输入 6 位验证码'],
  ])('phone %s and code %s: %s, no request', async (phone, code, message) => {
    const sent = fakeFetch(okAnswer());
    loginPhone.set(phone);
    loginCode.set(code);
    await submitLogin();
    expect(get(loginError)).toBe(message);
    expect(sent).toEqual([]);
  });

  test('a code request sends the trimmed number, then counts down and refuses a second request', async () => {
    vi.useFakeTimers();
    const sent = fakeFetch(okAnswer());
    openLogin();
    loginPhone.set(' 13800000000 ');
    await sendLoginCode();
    expect(sent.map((r) => r.body)).toEqual(['{"phone":"13800000000","purpose":"login"}']);
    expect(get(loginPhone)).toBe(' 13800000000 ');
    expect([get(loginStep), get(loginCountdown)]).toEqual(['code', 60]);

    await vi.advanceTimersByTimeAsync(1000);
    expect(get(loginCountdown)).toBe(59);
    await sendLoginCode();
    expect(sent).toHaveLength(1);

    await vi.advanceTimersByTimeAsync(59_000);
    expect(get(loginCountdown)).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  test('closing and reopening resets the countdown so a code can be asked for at once', async () => {
    vi.useFakeTimers();
    const sent = fakeFetch(okAnswer());
    openLogin();
    loginPhone.set('13800000000');
    await sendLoginCode();
    await vi.advanceTimersByTimeAsync(3000);
    closeLogin();
    expect(get(loginCountdown)).toBe(57);
    await vi.advanceTimersByTimeAsync(3000);
    expect(get(loginCountdown)).toBe(57);
    openLogin();
    await sendLoginCode();
    expect(sent).toHaveLength(2);
  });

  test.each([
    [{ status: 429, body: '{"code":"LIMIT","message":"发送太频繁"}' }, '发送太频繁'],
    [{ status: 500, body: '{"code":"X","message":""}' }, '请求失败(500)'],
  ])('a refused code request shows its message', async (answer, message) => {
    fakeFetch(answer);
    loginPhone.set('13800000000');
    await sendLoginCode();
    expect(get(loginError)).toBe(message);
    expect(get(loginCountdown)).toBe(0);
  });

  test('the dialog cannot be closed while signing in; an answer without a token is reported', async () => {
    let release: (v: Response) => void = () => {};
    vi.stubGlobal('fetch', () => new Promise<Response>((resolve) => (release = resolve)));
    showLoginModal.set(true);
    loginPhone.set('13800000000');
    loginCode.set('123456');
    const pending = submitLogin();
    expect(get(loggingIn)).toBe(true);
    closeLogin();
    expect(get(showLoginModal)).toBe(true);
    release(new Response('{"code":"OK","data":{}}', { status: 200 }));
    await pending;
    expect(get(loggingIn)).toBe(false);
    expect(get(loginError)).toBe('登录失败：服务端未返回登录凭证，请重试');
    expect(localStorage.getItem('veltrim_token')).toBeNull();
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
    loginPhone.set('13800000000');
    loginCode.set('123456');
    const login = submitLogin();
    await vi.waitFor(() => expect(checked).toEqual(['Bearer old', 'Bearer new']));
    await new Promise((resolve) => setTimeout(resolve, 20));
    answerOld(envelope({ id: 6, nickname: '旧号', avatar_url: '' }));
    await Promise.all([first, login]);
    expect([get(authState), get(userLabel), get(authTip)]).toEqual(['signed-in', '新号', '']);
    expect(localStorage.getItem('data_owner_uid')).toBe('"7"');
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
