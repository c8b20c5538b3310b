// The owner of the device's data, the per-account archives and the per-account keys.

import { isRecord } from '../engine';
import { DATA_OWNER_KEY } from '../store';
import { syncRecords, syncStorage, type SyncStorage } from './context';

export { DATA_OWNER_KEY };

/** Owner name used in per-account keys for the signed-out user. */
export const GUEST_OWNER = 'guest';

export const ACCOUNT_ARCHIVE_PREFIX = 'account_archive:';
export const SYNC_OUTBOX_PREFIX = 'sync_outbox:';
export const SETTINGS_REVISION_PREFIX = 'settings_revision:';
export const SYNC_STATUS_PREFIX = 'sync_status:';
export const SETTINGS_CONFLICT_BACKUP_PREFIX = 'settings_conflict_backup:';
export const WISH_IDS_PREFIX = 'wish_ids:';
export const WORK_CONFLICTS_PREFIX = 'work_conflicts:';
export const WORK_CONFLICT_BACKUP_PREFIX = 'work_conflict_backup:';

/** Every per-account prefix, in the order an account's keys are removed. */
export const PER_ACCOUNT_PREFIXES = Object.freeze([
  ACCOUNT_ARCHIVE_PREFIX,
  SYNC_OUTBOX_PREFIX,
  SETTINGS_REVISION_PREFIX,
  SYNC_STATUS_PREFIX,
  SETTINGS_CONFLICT_BACKUP_PREFIX,
  WISH_IDS_PREFIX,
  WORK_CONFLICTS_PREFIX,
  WORK_CONFLICT_BACKUP_PREFIX,
] as const);

/** An owner's name in per-account keys: the account id, or `guest` for the signed-out user. */
export function ownerName(owner: string): string {
  return owner === '' ? GUEST_OWNER : owner;
}

export function accountArchiveKey(owner: string) {
  return (ACCOUNT_ARCHIVE_PREFIX + ownerName(owner)) as `${typeof ACCOUNT_ARCHIVE_PREFIX}${string}`;
}
export function syncOutboxKey(owner: string) {
  return (SYNC_OUTBOX_PREFIX + ownerName(owner)) as `${typeof SYNC_OUTBOX_PREFIX}${string}`;
}
export function settingsRevisionKey(accountId: string) {
  return (SETTINGS_REVISION_PREFIX + accountId) as `${typeof SETTINGS_REVISION_PREFIX}${string}`;
}
export function wishIdsKey(accountId: string) {
  return (WISH_IDS_PREFIX + accountId) as `${typeof WISH_IDS_PREFIX}${string}`;
}
export function workConflictsKey(accountId: string) {
  return (WORK_CONFLICTS_PREFIX + accountId) as `${typeof WORK_CONFLICTS_PREFIX}${string}`;
}
export function settingsConflictBackupKey(accountId: string) {
  return (SETTINGS_CONFLICT_BACKUP_PREFIX + accountId) as `${typeof SETTINGS_CONFLICT_BACKUP_PREFIX}${string}`;
}
export function workConflictBackupKey(accountId: string) {
  return (WORK_CONFLICT_BACKUP_PREFIX + accountId) as `${typeof WORK_CONFLICT_BACKUP_PREFIX}${string}`;
}

/** The owner of the data under the device's plain keys: an account id, or the empty text for the signed-out user. */
export function currentOwner(): string {
  const value = syncStorage().get(DATA_OWNER_KEY);
  if (typeof value === 'string') return value;
  // An id stored as a JSON number still names its account; anything else is unreadable.
  if (typeof value === 'number' && Number.isFinite(value) && value !== 0) return String(value);
  return '';
}

function readArchive(store: SyncStorage, owner: string): Record<string, unknown> | null {
  const value = store.get(accountArchiveKey(owner));
  return isRecord(value) ? value : null;
}

/**
 * Makes `target` (empty for the signed-out user) the owner of the device's data: the store hands
 * over the current owner's records, which go into its archive, and puts the target's archive, if
 * any, back; the records stay the current owner's when storage refuses a write of the swap.
 */
export function switchDataOwner(target: string): void {
  const current = currentOwner();
  if (current === target) return;

  const store = syncStorage();
  const records = syncRecords();
  store.set(accountArchiveKey(current), records.handOver());
  records.putBack(readArchive(store, target), () => store.set(DATA_OWNER_KEY, target));
}
