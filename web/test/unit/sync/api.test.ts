// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { API_BASE_URL, apiRequest, authApi, dataApi, getToken, hasToken, setToken } from '../../../src/sync';
import { SERVICE_ORIGIN } from '../../../src/config';
import type { MemoryStore } from '../memory-store';
import { freshDevice } from './device';
import { fakeFetch, okAnswer } from './fake-fetch';

let store: MemoryStore;

beforeEach(() => {
  store = freshDevice();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('token', () => {
  test('is stored as bare text under veltrim_token', () => {
    expect(hasToken()).toBe(false);
    setToken('abc.def');
    expect(store.text('veltrim_token')).toBe('abc.def');
    expect(getToken()).toBe('abc.def');
    expect(hasToken()).toBe(true);
  });
});

describe('requests', () => {
  test('every operation sends its method, path and body', async () => {
    const sent = fakeFetch(okAnswer());
    setToken('t1');
    await authApi.sendSms('13800000000');
    await authApi.sendSms('13800000000', 'delete');
    await authApi.loginSms('13800000000', '123456');
    await authApi.me();
    await authApi.revokeSessions();
    await authApi.deleteAccount('654321');
    await dataApi.exportAccount();
    await dataApi.getSettings();
    await dataApi.saveSettings({ a: 1 }, 7, 100);
    await dataApi.saveSettings({ a: 1 }, 0, 100);
    await dataApi.getWorkLog(2026, 3);
    await dataApi.saveWorkLog('2026-03-02', 60, { rest: false }, 'none', 5);
    await dataApi.getWishes();
    await dataApi.addWish('书', 12.5, '1700000000000');
    await dataApi.updateWish(42, { done: true });
    await dataApi.removeWish(42);
    await dataApi.saveProfile('小岚');
    await dataApi.uploadAvatar('data:image/png;base64,AA==');
    expect(sent.map((r) => [r.method, r.url.slice(API_BASE_URL.length), r.body])).toEqual([
      ['POST', '/api/sms/send', '{"phone":"13800000000","purpose":"login"}'],
      ['POST', '/api/sms/send', '{"phone":"13800000000","purpose":"delete"}'],
      ['POST', '/api/login/sms', '{"phone":"13800000000","code":"123456"}'],
      ['GET', '/api/me', undefined],
      ['POST', '/api/sessions/revoke', '{}'],
      ['POST', '/api/account/delete', '{"code":"654321","confirm":"DELETE"}'],
      ['GET', '/api/account/export', undefined],
      ['GET', '/api/settings', undefined],
      ['PUT', '/api/settings', '{"settings":{"a":1},"baseRevision":7,"modifiedAt":100}'],
      ['PUT', '/api/settings', '{"settings":{"a":1},"modifiedAt":100}'],
      ['GET', '/api/work-log?all=1&year=2026&month=3', undefined],
      ['PUT', '/api/work-log/2026-03-02', '{"minutes":60,"billing":{"rest":false},"baseRevision":"none","modifiedAt":5}'],
      ['GET', '/api/wishes', undefined],
      ['POST', '/api/wishes', '{"name":"书","price":12.5,"clientId":"1700000000000"}'],
      ['PUT', '/api/wishes/42', '{"done":true}'],
      ['DELETE', '/api/wishes/42', undefined],
      ['PUT', '/api/profile', '{"nickname":"小岚"}'],
      ['POST', '/api/profile/avatar', '{"image":"data:image/png;base64,AA=="}'],
    ]);
    expect(API_BASE_URL).toBe(SERVICE_ORIGIN);
  });

  test('headers: JSON always, the bearer token only when one is stored', async () => {
    const sent = fakeFetch(okAnswer());
    await authApi.me();
    setToken('tok');
    await authApi.me();
    expect(sent[0].headers).toEqual({ 'Content-Type': 'application/json' });
    expect(sent[1].headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer tok' });
  });

  test('an id or date cannot change the path', async () => {
    const sent = fakeFetch(okAnswer());
    await dataApi.removeWish('../me');
    expect(sent[0].url).toBe(`${API_BASE_URL}/api/wishes/..%2Fme`);
  });
});

describe('answers', () => {
  const cases: { name: string; status: number; body: string; result: unknown }[] = [
    {
      name: 'success with its fields',
      status: 200,
      body: '{"code":"OK","data":{"x":1},"revision":"r9","modifiedAt":55,"applied":false}',
      result: { data: { x: 1 }, error: null, revision: 'r9', modifiedAt: 55, applied: false },
    },
    { name: 'success without revision', status: 200, body: '{"code":"OK","data":null}', result: { data: null, error: null } },
    { name: '200 that is not JSON', status: 200, body: '<html>', result: { data: null, error: { message: '请求失败(200)' } } },
    {
      name: '200 whose code is not OK',
      status: 200,
      body: '{"code":"LIMIT","message":"太频繁"}',
      result: { data: null, error: { code: 'LIMIT', message: '太频繁' } },
    },
    {
      name: '404 without a message',
      status: 404,
      body: '{"code":"NOT_FOUND"}',
      result: { data: null, error: { code: 'NOT_FOUND', message: '请求失败(404)' } },
    },
    {
      name: '401 without a message',
      status: 401,
      body: '{}',
      result: { data: null, error: { code: 'UNAUTHORIZED', message: '登录已过期' } },
    },
    {
      name: '401 with the service message',
      status: 401,
      body: '{"code":"UNAUTHORIZED","message":"请重新登录"}',
      result: { data: null, error: { code: 'UNAUTHORIZED', message: '请重新登录' } },
    },
  ];
  test.each(cases)('$name', async ({ status, body, result }) => {
    setToken('tok');
    fakeFetch({ status, body });
    expect(await apiRequest('GET', '/api/x')).toEqual(result);
    expect(getToken()).toBe(status === 401 ? '' : 'tok');
  });

  test('a failed request is a network error', async () => {
    fakeFetch('fail');
    expect(await apiRequest('GET', '/api/x')).toEqual({
      data: null,
      error: { code: 'NETWORK', message: '网络异常，请检查网络后重试' },
    });
  });

  test('no status within 15 seconds is a network error', async () => {
    vi.useFakeTimers();
    fakeFetch('hang');
    const pending = apiRequest('GET', '/api/x');
    await vi.advanceTimersByTimeAsync(15_000);
    expect((await pending).error?.code).toBe('NETWORK');
  });

  test('a status in time with the body unread at 15 seconds is judged by its status', async () => {
    vi.useFakeTimers();
    fakeFetch('stall-body');
    const pending = apiRequest('GET', '/api/x');
    await vi.advanceTimersByTimeAsync(15_000);
    expect(await pending).toEqual({ data: null, error: { message: '请求失败(200)' } });
    expect(vi.getTimerCount()).toBe(0);
  });
});
