// @vitest-environment jsdom
// The account deletion of the settings screen: the code rule before anything is asked, and the
// device's data of the owner the whole program sees removed once the service has deleted the account.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { AccountDeletion } from '../../../../src/ui/params/account-actions.svelte';
import { setToken } from '../../../../src/sync';
import type { MemoryStore } from '../../memory-store';
import { freshDevice } from '../../sync/device';
import { fakeFetch, okAnswer } from '../../sync/fake-fetch';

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
