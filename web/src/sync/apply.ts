// Applying an accepted answer to the local records: the service's version of the settings or of a
// day, the revisions it gave, and a created wish's id.
import { asRecord, isRecord } from '../engine';
import { writeServiceWishId } from '../store';
import { STORAGE_KEYS } from '../store/keys';
import type { KeyValueStore } from '../store/local-store';
import { isKnownRevision, type ApiResult } from './api';
import { SETTINGS_KEY, WORK_PREFIX } from './entries';
import type { OutboxEntry } from './outbox';
import { settingsRevisionKey, wishIdsKey, workConflictsKey } from './owner';

/**
 * Applies an accepted answer for `account`, the data owner, to the local records. `latest` tells
 * that the outbox still holds the version sent: no newer local change of its key was queued while
 * the request ran, so a version the service kept may replace the local one. True when local data
 * became the service's.
 */
export function applyAnswer(
  store: KeyValueStore,
  account: string,
  entry: OutboxEntry,
  result: ApiResult,
  latest: boolean,
): boolean {
  if (entry.key === SETTINGS_KEY) {
    if (isKnownRevision(result.revision)) store.set(settingsRevisionKey(account), result.revision);
    if (!latest || result.applied !== false) return false;
    if (result.data === null || result.data === undefined) store.remove(STORAGE_KEYS.SALARY_PARAMS);
    else store.set(STORAGE_KEYS.SALARY_PARAMS, result.data);
    return true;
  }

  if (entry.key.startsWith(WORK_PREFIX)) {
    const payload = asRecord(entry.payload);
    const date = typeof payload.date === 'string' ? payload.date : entry.key.slice(WORK_PREFIX.length);
    const log = asRecord(store.get(STORAGE_KEYS.WORK_LOG));
    let replaced = false;
    if (latest && result.applied === false && result.data !== null && result.data !== undefined) {
      const day = asRecord(result.data);
      log[date] = {
        updatedAt: result.modifiedAt ?? Date.now(),
        minutes: day.minutes,
        billing: day.billing,
        revision: result.revision,
        modifiedAt: result.modifiedAt,
      };
      replaced = true;
    } else if (isRecord(log[date])) {
      const day: Record<string, unknown> = { ...(log[date] as Record<string, unknown>) };
      if (isKnownRevision(result.revision)) day.revision = result.revision;
      if (latest && result.modifiedAt !== undefined) day.modifiedAt = result.modifiedAt;
      log[date] = day;
    }
    store.set(STORAGE_KEYS.WORK_LOG, log);
    const conflicts = store.get(workConflictsKey(account));
    store.set(workConflictsKey(account), Array.isArray(conflicts) ? conflicts.filter((d) => d !== date) : []);
    return replaced;
  }

  return false;
}

/** A created wish: the account's map from device ids to the service's ids, and the stored wish. */
export function recordCreatedWish(store: KeyValueStore, account: string, clientId: string, id: unknown): void {
  const map = asRecord(store.get(wishIdsKey(account)));
  store.set(wishIdsKey(account), { ...map, [clientId]: id });
  writeServiceWishId(store, clientId, id);
}
