// The owner of the device's data, the per-account archives and the per-account keys.

import { hasOwn, isRecord } from '../engine';
import { DATA_OWNER_KEY, MANUAL_WORK_HISTORY_KEY, PARAMS_RECOVERY_BACKUP_KEY, STORAGE_KEYS, type KeyValueStore } from '../store';
import { syncRecords, syncStorage } from './context';

export { DATA_OWNER_KEY };

/** Owner name used in per-account keys for the signed-out user. */
export const GUEST_OWNER = 'guest';

/** The plain keys that belong to the owner of the device's data, in archive order. */
export const ACCOUNT_SCOPED_KEYS = Object.freeze([
  STORAGE_KEYS.SALARY_PARAMS,
  STORAGE_KEYS.WORK_LOG,
  STORAGE_KEYS.WISHLIST,
  STORAGE_KEYS.FISHING_STATE,
  PARAMS_RECOVERY_BACKUP_KEY,
  MANUAL_WORK_HISTORY_KEY,
] as const);

export type AccountScopedKey = (typeof ACCOUNT_SCOPED_KEYS)[number];

/** An owner's archived account keys: each member the stored value, or null when it was absent. */
export type AccountArchive = Record<AccountScopedKey, unknown>;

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

export function accountArchiveKey(owner: string): string {
  return ACCOUNT_ARCHIVE_PREFIX + ownerName(owner);
}
export function syncOutboxKey(owner: string): string {
  return SYNC_OUTBOX_PREFIX + ownerName(owner);
}
export function settingsRevisionKey(accountId: string): string {
  return SETTINGS_REVISION_PREFIX + accountId;
}
export function wishIdsKey(accountId: string): string {
  return WISH_IDS_PREFIX + accountId;
}
export function workConflictsKey(accountId: string): string {
  return WORK_CONFLICTS_PREFIX + accountId;
}
export function settingsConflictBackupKey(accountId: string): string {
  return SETTINGS_CONFLICT_BACKUP_PREFIX + accountId;
}
export function workConflictBackupKey(accountId: string): string {
  return WORK_CONFLICT_BACKUP_PREFIX + accountId;
}

/** The owner of the data under the device's plain keys: an account id, or the empty text for the signed-out user. */
export function currentOwner(): string {
  const value = syncStorage().get(DATA_OWNER_KEY);
  if (typeof value === 'string') return value;
  // An id stored as a JSON number still names its account; anything else is unreadable.
  if (typeof value === 'number' && Number.isFinite(value) && value !== 0) return String(value);
  return '';
}

function readArchive(store: KeyValueStore, owner: string): Record<string, unknown> | null {
  const value = store.get(accountArchiveKey(owner));
  return isRecord(value) ? value : null;
}

function writeAccountKeys(store: KeyValueStore, source: Record<string, unknown> | null): void {
  for (const key of ACCOUNT_SCOPED_KEYS) {
    const value = source !== null && hasOwn(source, key) ? source[key] : null;
    if (value !== null && value !== undefined) store.set(key, value);
    else store.remove(key);
  }
}

/**
 * Makes `target` (empty for the signed-out user) the owner of the device's data: the current
 * owner's account keys go into its archive, and the target's archive, if any, comes back. The
 * store then publishes the records now under the plain keys, whether the swap was made or undone.
 */
export function switchDataOwner(target: string): void {
  const current = currentOwner();
  if (current === target) return;

  const store = syncStorage();
  const archive = {} as AccountArchive;
  for (const key of ACCOUNT_SCOPED_KEYS) archive[key] = store.get(key);
  store.set(accountArchiveKey(current), archive);

  const restored = readArchive(store, target);
  try {
    writeAccountKeys(store, restored);
    store.set(DATA_OWNER_KEY, target);
  } catch (error) {
    // Storage refused a write halfway: put the current owner's records back as they were,
    // so the owner still stored matches the records under the plain keys.
    try {
      writeAccountKeys(store, archive);
    } catch {
      // Its archive, written above, still holds every one of them.
    }
    throw error;
  } finally {
    syncRecords().ownerSwitched();
  }
}
