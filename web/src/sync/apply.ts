// Applying an accepted answer to the local records: the service's version of the settings or of a
// day, the revisions it gave, and a created wish's id. The records change through the store's
// operations; the revisions, conflict lists and id map are the layer's own.
import { asRecord } from '../engine';
import { isKnownRevision, type ApiResult } from './api';
import { syncRecords, syncStorage } from './context';
import { SETTINGS_KEY, WORK_PREFIX } from './entries';
import type { OutboxEntry } from './outbox';
import { settingsRevisionKey, wishIdsKey, workConflictsKey } from './owner';

/**
 * Applies an accepted answer for `account`, the data owner, to the local records. `latest` tells
 * that the outbox still holds the version sent: no newer local change of its key was queued while
 * the request ran, so a version the service kept may replace the local one. True when local data
 * became the service's.
 */
export function applyAnswer(account: string, entry: OutboxEntry, result: ApiResult, latest: boolean): boolean {
  const store = syncStorage();
  const records = syncRecords();
  if (entry.key === SETTINGS_KEY) {
    if (isKnownRevision(result.revision)) store.set(settingsRevisionKey(account), result.revision);
    if (!latest || result.applied !== false) return false;
    records.replaceSettings(result.data);
    return true;
  }

  if (entry.key.startsWith(WORK_PREFIX)) {
    const payload = asRecord(entry.payload);
    const date = typeof payload.date === 'string' ? payload.date : entry.key.slice(WORK_PREFIX.length);
    const replaced = latest && result.applied === false && result.data !== null && result.data !== undefined;
    if (replaced) {
      records.replaceDay(date, result.data, { revision: result.revision, modifiedAt: result.modifiedAt });
    } else {
      records.stampDay(date, {
        revision: isKnownRevision(result.revision) ? result.revision : undefined,
        modifiedAt: latest ? result.modifiedAt : undefined,
      });
    }
    const conflicts = store.get(workConflictsKey(account));
    store.set(workConflictsKey(account), Array.isArray(conflicts) ? conflicts.filter((d) => d !== date) : []);
    return replaced;
  }

  return false;
}

/** A created wish: the account's map from device ids to the service's ids, and the stored wish. */
export function recordCreatedWish(account: string, clientId: string, id: unknown): void {
  const store = syncStorage();
  const map = asRecord(store.get(wishIdsKey(account)));
  store.set(wishIdsKey(account), { ...map, [clientId]: id });
  syncRecords().giveWishServiceId(clientId, id);
}
