// The store's operations for the sync layer: what the service gives back replaces the local
// records only through them. Each checks what it is given by the rules the store reads and takes
// records by, writes it and publishes it to the screens; a record that fails its rules is refused
// with a RangeError and a write storage refuses throws as the storage does, so that the sync
// layer's run or pull stops there as it does at any refused write.
import { DEFAULT_PARAMS, asRecord, isRecord } from '../engine';
import { openDevice, type StoreDevice } from './device';
import { STORAGE_KEYS } from './keys';
import type { KeyValueStore } from './local-store';
import { publishStored } from './publish';
import { isSettingsRecord, isValidDateKey, isWorkLogEntry, validateParams } from './validate';
import { isWishId, isWishItem, isWishList, writeServiceWishId } from './wish';
import { wishlist } from './wishlist';

/** The revision and modification time the service gave a day. */
export interface DayStamp {
  revision?: string | number;
  modifiedAt?: number;
}

/** The operations the sync layer changes the settings, the work log and the wish list with. */
export interface SyncRecords {
  /**
   * The service's settings replace the local ones, stored as the service gave them (a read
   * repairs them field by field, as it repairs any stored settings); none (null or absent)
   * removes them, so the defaults apply.
   */
  replaceSettings(settings: unknown): void;
  /** The service's version of a day (its minutes and rates) replaces the local day, stamped as the service gave it. */
  replaceDay(date: string, day: unknown, stamp: DayStamp): void;
  /** The local day of the date keeps its minutes and takes the members of the stamp that are given. */
  stampDay(date: string, stamp: DayStamp): void;
  /**
   * The log becomes `local` (the local days, damaged ones included, as the caller read them) with
   * the service's days of a month over it: a day under a key that is not a date, or that is not a
   * day record, is left out and the local day of that date stays. Gives how many were left out.
   */
  mergeDays(local: Record<string, unknown>, days: Record<string, unknown>): number;
  /** The service's wish list replaces the local one; every item must be a wish as the wish screen takes one. */
  replaceWishes(list: unknown): void;
  /** The wishes under the device's id of a created wish take the service's id. */
  giveWishServiceId(clientId: string, id: unknown): void;
  /** The sync layer swapped every account key with an account's archive: the records are published again. */
  ownerSwitched(): void;
}

function refuse(what: string): never {
  throw new RangeError(`not ${what}`);
}

function settingsRule(settings: unknown): string | null {
  if (!isRecord(settings)) return 'not a settings record';
  // Settings without members are the service's way of keeping none.
  if (Object.keys(settings).length === 0 || isSettingsRecord(settings)) return null;
  return validateParams({ ...DEFAULT_PARAMS, ...settings }) ?? 'not a settings record';
}

/** The operations over the device, publishing to the stores what they write. */
export function syncRecordsOf(device: StoreDevice): SyncRecords {
  const { storage } = device;
  const publish = (key: string) => publishStored(device, key);

  /** The stored log as it is (damaged days included) with the change made to it, written and published. */
  function writeLog(change: (log: Record<string, unknown>) => void): void {
    const log = asRecord(storage.get(STORAGE_KEYS.WORK_LOG));
    change(log);
    storage.set(STORAGE_KEYS.WORK_LOG, log);
    publish(STORAGE_KEYS.WORK_LOG);
  }

  return {
    replaceSettings(settings) {
      if (settings === null || settings === undefined) {
        storage.remove(STORAGE_KEYS.SALARY_PARAMS);
      } else {
        const broken = settingsRule(settings);
        if (broken !== null) throw new RangeError(broken);
        storage.set(STORAGE_KEYS.SALARY_PARAMS, settings);
      }
      publish(STORAGE_KEYS.SALARY_PARAMS);
    },

    replaceDay(date, day, { revision, modifiedAt }) {
      const { minutes, billing } = asRecord(day);
      const entry = { updatedAt: modifiedAt ?? Date.now(), minutes, billing, revision, modifiedAt };
      if (!isValidDateKey(date) || !isWorkLogEntry(entry)) refuse('a day record');
      writeLog((log) => {
        log[date] = entry;
      });
    },

    stampDay(date, { revision, modifiedAt }) {
      writeLog((log) => {
        if (!isRecord(log[date])) return;
        const day: Record<string, unknown> = { ...log[date] };
        if (revision !== undefined) day.revision = revision;
        if (modifiedAt !== undefined) day.modifiedAt = modifiedAt;
        log[date] = day;
      });
    },

    mergeDays(local, days) {
      const merged: Record<string, unknown> = { ...local };
      let refused = 0;
      for (const [date, day] of Object.entries(days)) {
        if (isValidDateKey(date) && isWorkLogEntry(day)) merged[date] = day;
        else refused += 1;
      }
      storage.set(STORAGE_KEYS.WORK_LOG, merged);
      publish(STORAGE_KEYS.WORK_LOG);
      return refused;
    },

    replaceWishes(list) {
      if (!isWishList(list)) refuse('a wish list');
      storage.set(STORAGE_KEYS.WISHLIST, list);
      publish(STORAGE_KEYS.WISHLIST);
    },

    giveWishServiceId(clientId, id) {
      if (!isWishId(id)) refuse('a wish id');
      const renamed = writeServiceWishId(storage, clientId, id);
      if (renamed !== null) wishlist.set(renamed.filter(isWishItem));
    },

    ownerSwitched() {
      for (const key of [STORAGE_KEYS.SALARY_PARAMS, STORAGE_KEYS.WORK_LOG, STORAGE_KEYS.WISHLIST]) publish(key);
    },
  };
}

/** The operations over a storage of their own, publishing to the stores, as the page's are (a test's). */
export function createSyncRecords(storage: KeyValueStore): SyncRecords {
  return syncRecordsOf(openDevice(storage));
}
