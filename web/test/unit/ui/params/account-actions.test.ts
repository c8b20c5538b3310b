// @vitest-environment jsdom
// The account actions of the settings screen: the deletion code's request and its status line, the
// code rule before anything is asked, the device's data of the owner the whole program sees removed
// once the service has deleted the account, and the end of every session.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { AccountDeletion, revokeAllDevices } from '../../../../src/ui/params/account-actions.svelte';
import { setToken } from '../../../../src/sync';
import type { MemoryStore } from '../../memory-store';
import { freshDevice } from '../../sync/device';
import { fakeFetch, okAnswer, type Answer } from '../../sync/fake-fetch';

let store: MemoryStore;

beforeEach(() => {
  vi.spyOn(window, 'confirm').mockReturnValue(true);
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('deleting the account', () => {
  test.each(['12345', '1234567', '12345a', ' 123456'])('a code %j is refused before any request', async (code) => {
    store = freshDevice();
    const sent = fakeFetch(okAnswer());
    const deletion = new AccountDeletion();
    deletion.code = code;
    await deletion.confirm();
    expect(deletion.status).toBe('请输入6位验证码');
    expect(sent).toEqual([]);
  });

  // The owner as stored: an id as text (as the pull stores it), an id as a JSON number, and the
  // number 0, which names no account (the signed-out user owns the data).
  test.each<[string, unknown, string]>([
    ['an id as text', '42', '42'],
    ['an id as a number', 42, '42'],
    ['the number 0', 0, '0'],
  ])('with %s as the owner, the keys of the owner the sync layer sees go, and no others', async (_name, owner, id) => {
    store = freshDevice({
      data_owner_uid: owner,
      wishlist: [{ id: 'w', name: '书', price: 1, done: false }],
      [`wish_ids:${id}`]: { w: 1 },
      [`sync_outbox:${id}`]: [],
    });
    setToken('t');
    fakeFetch(okAnswer());
    const deletion = new AccountDeletion();
    deletion.code = '123456';
    await deletion.confirm();
    const ownsData = id !== '0';
    expect(store.get(`wish_ids:${id}`)).toEqual(ownsData ? null : { w: 1 });
    expect(store.get(`sync_outbox:${id}`)).toEqual(ownsData ? null : []);
    // The deleted account's records went with it; the signed-out user's records stay theirs.
    expect(store.get('wishlist')).toEqual(ownsData ? null : [{ id: 'w', name: '书', price: 1, done: false }]);
    expect(store.text('veltrim_token')).toBeNull();
  });
});

describe('the deletion code', () => {
  const refused = (message: string): Answer => ({ status: 400, body: JSON.stringify({ code: 'X', message }) });

  test.each<[string, Answer[], string, string[]]>([
    ['sent to the phone of the account', [okAnswer({ id: 1, phone: '13800000000' }), okAnswer()], '验证码已发送至账号绑定手机', ['GET /api/me', 'POST /api/sms/send {"phone":"13800000000","purpose":"delete"}']],
    ['asked without a session', [{ status: 401, body: '{"code":"UNAUTHORIZED"}' }], '登录已过期', ['GET /api/me']],
    ['asked of an account without a phone', [okAnswer({ id: 1, phone: '' })], '请先登录', ['GET /api/me']],
    ['refused by the service', [okAnswer({ id: 1, phone: '13800000000' }), refused('发送过于频繁')], '发送过于频繁', ['GET /api/me', 'POST /api/sms/send {"phone":"13800000000","purpose":"delete"}']],
  ])('%s: its status line', async (_name, answers, status, requests) => {
    store = freshDevice();
    setToken('t');
    const sent = fakeFetch(...answers);
    const deletion = new AccountDeletion();
    await deletion.requestCode();
    expect(deletion.status).toBe(status);
    expect(deletion.busy).toBe(false);
    expect(sent.map((r) => `${r.method} ${new URL(r.url).pathname}${r.body === undefined ? '' : ` ${r.body}`}`)).toEqual(requests);
  });
});

describe('signing out of every device', () => {
  test.each<[string, Answer, string[], string | null]>([
    ['ended by the service: signed out here', okAnswer(), [], null],
    ['refused by the service: told, still signed in', { status: 503, body: '{"code":"DOWN","message":"服务暂不可用"}' }, ['服务暂不可用'], 't'],
  ])('%s', async (_name, answer, alerts, token) => {
    store = freshDevice({ data_owner_uid: '42', wishlist: [{ id: 'w', name: '书', price: 1, done: false }] });
    setToken('t');
    fakeFetch(answer);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    await revokeAllDevices();
    expect(alert.mock.calls).toEqual(alerts.map((message) => [message]));
    expect(store.text('veltrim_token')).toBe(token);
    expect(store.get('data_owner_uid')).toBe(token === null ? '' : '42');
  });
});
