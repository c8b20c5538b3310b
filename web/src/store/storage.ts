// The storage service: settings, slacking state and the day-by-day work log in local storage.

import {
  DEFAULT_PARAMS,
  buildWorkLogEntry,
  computeDayProgressByMinute,
  formatDateKey,
  getSlackingStart,
  hasOwn,
  isRecord,
  nestsWithin,
  type BillingSnapshot,
  type SalaryParams,
  type WorkLog,
  type WorkLogEntry,
} from '../engine';
import { MANUAL_WORK_HISTORY_KEY, PARAMS_RECOVERY_BACKUP_KEY, STORAGE_KEYS } from './keys';
import type { KeyValueStore } from './local-store';
import { jsonCopy } from './json-copy';
import { jsonText, keepTurnText } from './json-text';
import { isWorkLogEntry, readableWorkLog, sanitizeParams, toSettings, validateParams } from './validate';

/** The slacking state. */
export interface FishingState {
  isFishing: boolean;
  /** Milliseconds since the epoch when slacking mode was switched on; 0 when off. */
  startAt: number;
}

export interface StorageService {
  /** The stored settings, repaired; keeps the first damaged form as a recovery copy. */
  getParams(): SalaryParams;
  /** Validates and stores the settings; throws a RangeError with the validation message. */
  saveParams(record: SalaryParams): SalaryParams;
  /**
   * Stores settings the caller has checked, made of the stored settings and JSON values only (the
   * ledger's add and delete), without checking them again or reading them back: what a later read
   * finds is that record.
   */
  storeCheckedParams(record: SalaryParams): SalaryParams;
  /** Removes the stored settings and gives a copy of the defaults. */
  resetParams(): SalaryParams;
  getFishingState(): FishingState;
  setFishing(on: boolean): FishingState;
  getWorkLog(): WorkLog;
  getWorkLogOfDate(date: Date): WorkLogEntry | null;
  /** Keeps a copy of the day's entry, then stores an automatic entry for the day. */
  resumeAutomaticWork(date?: Date): WorkLogEntry;
  /** Stores the day, unless an automatic sample meets a typed record or nothing changed. */
  setWorkLogOfDate(date: Date, minutes: number, automatic?: boolean): WorkLogEntry;
}

/** A fresh copy of the defaults. */
export function copyDefaultParams(): SalaryParams {
  return jsonCopy(DEFAULT_PARAMS as SalaryParams);
}

/** The day under the key when it is a readable day; a damaged value counts as no entry. */
function ownEntry(log: Record<string, unknown>, key: string): WorkLogEntry | null {
  if (!hasOwn(log, key)) return null;
  const entry = log[key];
  return isWorkLogEntry(entry) ? (entry as WorkLogEntry) : null;
}

function isTyped(entry: WorkLogEntry | null): boolean {
  return isRecord(entry) && isRecord(entry.billing) && entry.billing.manual === true;
}

/** Lays an entry out in its stored member order, carrying the replaced entry's revision. */
function composeEntry(
  built: WorkLogEntry,
  manual: boolean,
  previous: WorkLogEntry | null,
  modifiedAt: number,
): WorkLogEntry {
  const billing = { ...(built.billing as BillingSnapshot) };
  // Assignment keeps `manual` in place when the snapshot had it and appends it otherwise.
  billing.manual = manual;
  const entry: WorkLogEntry = { minutes: built.minutes, updatedAt: built.updatedAt, billing };
  const revision = isRecord(previous) ? previous.revision : undefined;
  if (revision !== undefined && revision !== null) entry.revision = revision;
  entry.modifiedAt = modifiedAt;
  return entry;
}

export interface StorageServiceOptions {
  /**
   * Called when storage refuses the recovery copy of damaged settings. The repaired settings are
   * given all the same: a copy that cannot be kept must not stop the settings from being read.
   */
  onRefusedRecoveryCopy?: (error: unknown) => void;
}

export function createStorageService(store: KeyValueStore, options: StorageServiceOptions = {}): StorageService {
  function getParams(): SalaryParams {
    const stored = store.get(STORAGE_KEYS.SALARY_PARAMS);
    if (typeof stored !== 'object' || stored === null) return copyDefaultParams();
    const repaired = sanitizeParams(stored, DEFAULT_PARAMS as SalaryParams);
    // What the record would be if every stored member were sound: a member the repair
    // replaced or dropped shows up as a difference, a missing field does not.
    const overlaid: Record<string, unknown> = { ...copyDefaultParams() };
    for (const [name, value] of Object.entries(stored)) {
      Object.defineProperty(overlaid, name, { value, enumerable: true, writable: true, configurable: true });
    }
    if (jsonText(repaired) !== jsonText(overlaid) && !store.get(PARAMS_RECOVERY_BACKUP_KEY)) {
      try {
        store.set(PARAMS_RECOVERY_BACKUP_KEY, stored);
      } catch (error) {
        options.onRefusedRecoveryCopy?.(error);
      }
    }
    return repaired;
  }

  /**
   * Stores the settings as they are kept (overtime paid at an hourly rate of 0 is off) and gives
   * them with the text written. The outbox's entry and the request to the service, written in this
   * turn, take that text.
   */
  function writeParams(record: SalaryParams): { toStore: SalaryParams; text: string | undefined } {
    const toStore: SalaryParams = {
      ...record,
      isOvertime: record.isOvertime === true && (record.overtimeType !== 'hour' || record.overtimeHourly > 0),
    };
    const text = jsonText(toStore);
    if (text !== undefined) keepTurnText(toStore, text);
    store.set(STORAGE_KEYS.SALARY_PARAMS, toStore);
    return { toStore, text };
  }

  function saveParams(record: SalaryParams): SalaryParams {
    const message = validateParams(record);
    if (message !== null) throw new RangeError(message);
    const { toStore, text } = writeParams(record);
    // Give back what a later read finds, not the caller's object: that read itself. Parsing the
    // stored text is native work, where a walk over 10,000 extra-income records is not. Its text
    // is the one just written.
    const stored = store.get(STORAGE_KEYS.SALARY_PARAMS);
    if (!isRecord(stored)) return jsonCopy(toStore);
    if (text !== undefined) keepTurnText(stored, text);
    return stored as unknown as SalaryParams;
  }

  function resetParams(): SalaryParams {
    store.remove(STORAGE_KEYS.SALARY_PARAMS);
    return copyDefaultParams();
  }

  function getFishingState(): FishingState {
    const stored = store.get(STORAGE_KEYS.FISHING_STATE);
    // A state nested too deep is damaged, as one that is not an object: slacking is off.
    return isRecord(stored) && nestsWithin(stored) ? (stored as unknown as FishingState) : { isFishing: false, startAt: 0 };
  }

  function setFishing(on: boolean): FishingState {
    const isFishing = on === true;
    const state: FishingState = { isFishing, startAt: isFishing ? Date.now() : 0 };
    store.set(STORAGE_KEYS.FISHING_STATE, state);
    return state;
  }

  /** The work log as stored, damaged days included; writes go back into it so they keep them. */
  function storedWorkLog(): Record<string, unknown> {
    const stored = store.get(STORAGE_KEYS.WORK_LOG);
    return isRecord(stored) ? stored : {};
  }

  function getWorkLog(): WorkLog {
    return readableWorkLog(store.get(STORAGE_KEYS.WORK_LOG)) as WorkLog;
  }

  function getWorkLogOfDate(date: Date): WorkLogEntry | null {
    return ownEntry(getWorkLog(), formatDateKey(date));
  }

  function setWorkLogOfDate(date: Date, minutes: number, automatic = false): WorkLogEntry {
    const log = storedWorkLog();
    const key = formatDateKey(date);
    const existing = ownEntry(log, key);
    if (automatic && isTyped(existing)) return existing as WorkLogEntry;

    const isPastDay = key < formatDateKey(new Date());
    const previous = isPastDay && isRecord(existing) ? existing : null;
    const built = buildWorkLogEntry(toSettings(getParams()), date, minutes, previous);
    const entry = composeEntry(built, !automatic, existing, Date.now());

    if (
      isRecord(existing) &&
      existing.minutes === entry.minutes &&
      JSON.stringify(existing.billing) === JSON.stringify(entry.billing)
    ) {
      return existing;
    }
    log[key] = entry;
    store.set(STORAGE_KEYS.WORK_LOG, log);
    return entry;
  }

  function resumeAutomaticWork(date: Date = new Date()): WorkLogEntry {
    const log = storedWorkLog();
    const key = formatDateKey(date);
    const existing = ownEntry(log, key);
    if (existing !== null) {
      const stored = store.get(MANUAL_WORK_HISTORY_KEY);
      const history: Record<string, unknown> = isRecord(stored) ? stored : {};
      history[key] = existing;
      store.set(MANUAL_WORK_HISTORY_KEY, history);
    }

    const settings = toSettings(getParams());
    const progress = computeDayProgressByMinute(settings, date, getSlackingStart(getFishingState()), null);
    const built = buildWorkLogEntry(settings, date, progress.workedMinutes, null);
    const entry = composeEntry(built, false, existing, Date.now());
    log[key] = entry;
    store.set(STORAGE_KEYS.WORK_LOG, log);
    return entry;
  }

  return {
    getParams,
    saveParams,
    storeCheckedParams: (record) => writeParams(record).toStore,
    resetParams,
    getFishingState,
    setFishing,
    getWorkLog,
    getWorkLogOfDate,
    resumeAutomaticWork,
    setWorkLogOfDate,
  };
}
