// The export's cloud part against the development service (browser download in the page).
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { localStore } from '../../src/store/local-store';
import { createOutbox, runExport, setToken } from '../../src/sync';
import { createAccount, freshDevice, useAccount } from './helpers';

let saved: Blob[] = [];

beforeEach(async () => {
  await freshDevice();
  saved = [];
  vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: (b: Blob) => (saved.push(b), 'blob:x'), revokeObjectURL: () => {} }));
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

test('signed out: the file carries the refusal and the signed-out user outbox', async () => {
  const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
  await runExport();
  expect(alert).not.toHaveBeenCalled();
  const doc = JSON.parse(await saved[0].text()) as Record<string, unknown>;
  expect(doc).toMatchObject({ schemaVersion: 1, cloud: null, cloudError: '请先登录' });
  expect((doc.local as { pendingOperations: unknown }).pendingOperations).toEqual([]);
});

test('signed in: the account part as the service exports it, the waiting changes beside it', async () => {
  const account = await createAccount();
  useAccount(account);
  setToken('');
  createOutbox(account.id).put('settings', { settings: { monthlySalary: 1 } });
  setToken(account.token);
  await runExport();
  const doc = JSON.parse(await saved[0].text()) as {
    cloud: { account: { phone: string } };
    cloudError: null;
    local: { pendingOperations: { key: string }[] };
  };
  expect(doc.cloud.account.phone).toBe(account.phone);
  expect(doc.cloudError).toBeNull();
  expect(doc.local.pendingOperations.map((e) => e.key)).toEqual(['settings']);
});
