// The port the sync layer reaches the records through, and nothing else of them: the records as
// stored, the store's operations, by which what the service gives back replaces the local records,
// and the two halves of an owner switch. Each operation checks what it is given by the rules the
// store reads and takes records by, writes it and publishes it to the screens; a record that fails
// its rules is refused with a RangeError and a write storage refuses throws as the storage does,
// so that the sync layer's run or pull stops there as it does at any refused write. Beside it the
// sync layer gets the storage, for its own keys.
import { DEFAULT_PARAMS, asRecord, hasOwn, isId, isRecord } from '../engine';
import { openDevice, type StoreDevice } from './device';
import {
  ACCOUNT_SCOPED_KEYS,
  MANUAL_WORK_HISTORY_KEY,
  PARAMS_RECOVERY_BACKUP_KEY,
  STORAGE_KEYS,
  type AccountScopedKey,
} from './keys';
import type { DeviceStore } from './local-store';
import { publishStored, publishWishes } from './publish';
import { isSettingsRecord, isValidDateKey, isWorkLogEntry, validateParams } from './validate';
import { isWishItem, isWishList, writeServiceWishId } from './wish';

/** The records the sync layer reads as stored, by name: it names no key of the store's. */
const STORED_RECORDS = {
  settings: STORAGE_KEYS.SALARY_PARAMS,
  workLog: STORAGE_KEYS.WORK_LOG,
  wishes: STORAGE_KEYS.WISHLIST,
  recovery: PARAMS_RECOVERY_BACKUP_KEY,
  manualWorkHistory: MANUAL_WORK_HISTORY_KEY,
} as const;

export type StoredRecordName = keyof typeof STORED_RECORDS;

/** An owner's records as stored, handed over for its archive: each member the stored value, or null when it was absent. */
export type AccountArchive = Record<AccountScopedKey, unknown>;

/** The revision and modification time the service gave a day. */
export interface DayStamp {
  revision?: string | number;
  modifiedAt?: number;
}

/** What the sync layer reads and changes the owner's records with. */
export interface SyncRecords {
  /** The record as stored, untouched by any repair; null when absent or unreadable. */
  stored(name: StoredRecordName): unknown;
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
  /** The owner switch's first half: the current owner's records as stored, for its archive. */
  handOver(): AccountArchive;
  /**
   * The owner switch's second half: the records of an archive (none: no records) are put back as
   * they were archived, a member that is null or absent leaving its key absent, and `commit` then
   * makes their owner the data owner. When storage refuses a write of either, the records stored
   * before are put back and the refusal is thrown. The settings, the work log and the wish list are
   * published in every case; the slacking state shown stays until the user next switches it.
   */
  putBack(archive: Readonly<Record<string, unknown>> | null, commit: () => void): void;
}

/** The port and, beside it, the storage the sync layer keeps its own keys in (it names no key of the store's). */
export interface SyncPort {
  readonly records: SyncRecords;
  readonly storage: DeviceStore;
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
function syncRecordsOf(device: StoreDevice): SyncRecords {
  const { storage } = device;
  const publish = (key: string) => publishStored(device, key);

  function handOver(): AccountArchive {
    const archive = {} as AccountArchive;
    for (const key of ACCOUNT_SCOPED_KEYS) archive[key] = storage.get(key);
    return archive;
  }

  function writeAccountKeys(source: Readonly<Record<string, unknown>> | null): void {
    for (const key of ACCOUNT_SCOPED_KEYS) {
      const value = source !== null && hasOwn(source, key) ? source[key] : null;
      if (value !== null && value !== undefined) storage.set(key, value);
      else storage.remove(key);
    }
  }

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
      if (!isId(id)) refuse('a wish id');
      const renamed = writeServiceWishId(storage, clientId, id);
      if (renamed !== null) publishWishes(renamed.filter(isWishItem));
    },

    stored: (name) => storage.get(STORED_RECORDS[name]),

    handOver,

    putBack(archive, commit) {
      const before = handOver();
      try {
        writeAccountKeys(archive);
        commit();
      } catch (error) {
        // Storage refused a write halfway: the records stored before go back, so that the owner
        // still stored matches the records under the plain keys.
        try {
          writeAccountKeys(before);
        } catch {
          // The caller's archive of them still holds every one.
        }
        throw error;
      } finally {
        for (const key of [STORAGE_KEYS.SALARY_PARAMS, STORAGE_KEYS.WORK_LOG, STORAGE_KEYS.WISHLIST]) publish(key);
      }
    },
  };
}

/** The port over the device, publishing to the stores what it writes. */
export function syncPortOf(device: StoreDevice): SyncPort {
  return { records: syncRecordsOf(device), storage: device.storage };
}

/** The port over a storage of its own, publishing to the stores, as the page's is (a test's). */
export function createSyncPort(storage: DeviceStore): SyncPort {
  return syncPortOf(openDevice(storage));
}
