// @vitest-environment jsdom
// The sign-in dialog's state: the rules before any request, the code request and its countdown,
// the sign-in, and a dialog that stays while a request runs.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { askForCode, closeSignIn, stopCountdown, submitSignIn } from '../../../../src/ui/frame/sign-in-actions';
import { createSignInForm, type SignInForm } from '../../../../src/ui/frame/sign-in-form.svelte';
import type { MemoryStore } from '../../memory-store';
import { freshDevice } from '../../sync/device';
import { fakeFetch, okAnswer } from '../../sync/fake-fetch';

let store: MemoryStore;
let form: SignInForm;

beforeEach(() => {
  store = freshDevice();
  form = createSignInForm();
});
afterEach(() => {
  stopCountdown(form);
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
    form.phone = phone;
    form.code = code;
    await submitSignIn(form);
    expect(form.error).toBe(message);
    expect(sent).toEqual([]);
  });

  test('a code request sends the trimmed number, then counts down and refuses a second request', async () => {
    vi.useFakeTimers();
    const sent = fakeFetch(okAnswer());
    form.open();
    form.phone = ' 13800000000 ';
    await askForCode(form);
    expect(sent.map((r) => r.body)).toEqual(['{"phone":"13800000000","purpose":"login"}']);
    expect(form.phone).toBe(' 13800000000 ');
    expect([form.step, form.countdown]).toEqual(['code', 60]);

    await vi.advanceTimersByTimeAsync(1000);
    expect(form.countdown).toBe(59);
    await askForCode(form);
    expect(sent).toHaveLength(1);

    await vi.advanceTimersByTimeAsync(59_000);
    expect(form.countdown).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  test('closing and reopening resets the countdown so a code can be asked for at once', async () => {
    vi.useFakeTimers();
    const sent = fakeFetch(okAnswer());
    form.open();
    form.phone = '13800000000';
    await askForCode(form);
    await vi.advanceTimersByTimeAsync(3000);
    closeSignIn(form);
    expect(form.countdown).toBe(57);
    await vi.advanceTimersByTimeAsync(3000);
    expect(form.countdown).toBe(57);
    form.open();
    await askForCode(form);
    expect(sent).toHaveLength(2);
  });

  test.each([
    [{ status: 429, body: '{"code":"LIMIT","message":"发送太频繁"}' }, '发送太频繁'],
    [{ status: 500, body: '{"code":"X","message":""}' }, '请求失败(500)'],
  ])('a refused code request shows its message', async (answer, message) => {
    fakeFetch(answer);
    form.phone = '13800000000';
    await askForCode(form);
    expect(form.error).toBe(message);
    expect(form.countdown).toBe(0);
  });

  test('the dialog cannot be closed while signing in; an answer without a token is reported', async () => {
    let release: (v: Response) => void = () => {};
    vi.stubGlobal('fetch', () => new Promise<Response>((resolve) => (release = resolve)));
    form.shown = true;
    form.phone = '13800000000';
    form.code = '123456';
    const pending = submitSignIn(form);
    expect(form.signingIn).toBe(true);
    closeSignIn(form);
    expect(form.shown).toBe(true);
    release(new Response('{"code":"OK","data":{}}', { status: 200 }));
    await pending;
    expect(form.signingIn).toBe(false);
    expect(form.error).toBe('登录失败：服务端未返回登录凭证，请重试');
    expect(store.text('veltrim_token')).toBeNull();
  });
});
