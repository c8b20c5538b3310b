// The account actions only the settings screen asks for: the code a deletion needs, sent to the
// account's own phone, the deletion itself with the device's part of it (every per-account key
// removed), and the end of every session of the account.
import { authApi } from './api';
import { syncStorage } from './context';
import { PER_ACCOUNT_PREFIXES, currentOwner, switchDataOwner } from './owner';
import { signOut } from './session';
import { failedRequest, failedWith } from './sign-in';
import type { QueueResult } from './status';

/** The answer to a code request of a device whose session the service does not know. */
export const ERROR_SIGN_IN_FIRST = '请先登录';

/** Removes everything the device keeps for an account, handing the data back to the signed-out user first when it owns them. */
export function purgeAccountData(accountId: string): void {
  if (accountId === '') return;
  if (currentOwner() === accountId) switchDataOwner('');
  const store = syncStorage();
  for (const prefix of PER_ACCOUNT_PREFIXES) store.remove((prefix + accountId) as `${typeof prefix}${string}`);
}

/** Asks the service to send a deletion code to the phone of the signed-in account. */
export async function sendDeletionCode(): Promise<QueueResult> {
  const me = await authApi.me();
  const phone = me.error ? '' : (me.data?.phone ?? '');
  if (me.error) return failedRequest(me.error, ERROR_SIGN_IN_FIRST);
  if (!phone) return failedWith(ERROR_SIGN_IN_FIRST);
  const sent = await authApi.sendSms(phone, 'delete');
  return sent.error ? failedRequest(sent.error, '') : { ok: true };
}

/**
 * Deletes the account with the code sent for it; once the service has deleted it, nothing of it
 * is left on the device (its records, archive, outbox and the other per-account keys) and the
 * device is signed out.
 */
export async function deleteAccount(code: string): Promise<QueueResult> {
  const owner = currentOwner();
  const result = await authApi.deleteAccount(code);
  if (result.error) return failedRequest(result.error, '');
  purgeAccountData(owner);
  signOut();
  return { ok: true };
}

/** Ends every session of the account, this device's included, which is then signed out. */
export async function revokeAllSessions(): Promise<QueueResult> {
  const result = await authApi.revokeSessions();
  if (result.error) return failedRequest(result.error, '');
  signOut();
  return { ok: true };
}
