// The observable stores of the device's local state and the actions that change it. Each action
// stores the change, publishes it and hands it to the sync layer; a change that cannot be stored
// is told to the user by the action itself and reported in its result.

import { writable } from 'svelte/store';
import { formatDateKey, isRecord, type SalaryParams, type WorkLog, type WorkLogEntry } from '../engine';
import { storeDevice } from './device';
import { STORAGE_KEYS } from './keys';
import type { KeyValueStore } from './local-store';
import { handOff } from './outbox-queue';
import { attemptWrite, showAlert, storeLocally, type StoreResult } from './result';
import { copyDefaultParams, type FishingState, type StorageService } from './storage';

/** Dark theme; follows only what was chosen on this device. */
export const isDark = writable(false);
export const params = writable<SalaryParams>(copyDefaultParams());
export const fishing = writable<FishingState>({ isFishing: false, startAt: 0 });
export const workLog = writable<WorkLog>({});

/** The theme chosen on this device, as stored. */
export function readIsDark(storage: KeyValueStore): boolean {
  return storage.get(STORAGE_KEYS.THEME_MODE) === 'dark';
}

/**
 * Keeps the theme of `isDark` in the storage and on the page's root element, from its value now
 * on; gives the function that stops. A storage that refuses the write only loses the remembered
 * choice: the theme still applies.
 */
export function persistTheme(storage: KeyValueStore): () => void {
  return isDark.subscribe((dark) => {
    try {
      storage.set(STORAGE_KEYS.THEME_MODE, dark ? 'dark' : 'light');
    } catch {
      // Remembered next time, if storage takes it then.
    }
    if (typeof document !== 'undefined') document.documentElement.classList.toggle('dark', dark);
  });
}

function failureMessage(error: unknown): string {
  const message = isRecord(error) ? error.message : undefined;
  return typeof message === 'string' && message !== '' ? message : '参数无效';
}

/** Switches slacking mode on (restarting its time) or off. Never sent to the service. */
export function setFishingMode(on: boolean): StoreResult<FishingState> {
  const { service } = storeDevice();
  const stored = storeLocally(() => service.setFishing(on));
  if (stored.ok) fishing.set(stored.value);
  return stored;
}

/**
 * Stores and publishes the settings and queues them. An invalid record is refused with an alert
 * of its validation message, a write storage refuses with the failure's own message.
 */
export function commitParams(record: SalaryParams): StoreResult<SalaryParams> {
  const { service } = storeDevice();
  let saved: SalaryParams;
  try {
    saved = service.saveParams(record);
  } catch (error) {
    const message = failureMessage(error);
    showAlert(message);
    return { ok: false, message };
  }
  params.set(saved);
  handOff((queue) => queue.queueSettings(saved));
  return { ok: true, value: saved };
}

/** Resets the settings to the defaults (rest days and extra income included) and queues the reset. */
export function restoreDefaults(): StoreResult<SalaryParams> {
  const { service } = storeDevice();
  const reset = storeLocally(() => service.resetParams());
  if (!reset.ok) return reset;
  const defaults = reset.value;
  params.set(defaults);
  handOff((queue) => queue.queueSettings(defaults));
  return reset;
}

/** The stored entry of a date, read from storage rather than the store. */
export function readWorkLogOfDate(date: Date): WorkLogEntry | null {
  return storeDevice().service.getWorkLogOfDate(date);
}

/** Publishes the day just stored with the log read afresh and queues it. */
function publishDay(service: StorageService, date: Date, entry: WorkLogEntry): void {
  workLog.set(service.getWorkLog());
  handOff((queue) => queue.queueWorkLogDay(formatDateKey(date), entry.minutes, entry.billing));
}

/**
 * Records a day's minutes (typed, or an automatic sample), publishes the log and queues the day.
 * An automatic sample is no change of the user's: one storage refuses is not told, and the next
 * sample tries again.
 */
export function recordWorkMinutes(date: Date, minutes: number, automatic = false): StoreResult<WorkLogEntry> {
  const { service } = storeDevice();
  const write = () => service.setWorkLogOfDate(date, minutes, automatic);
  const stored = automatic ? attemptWrite(write) : storeLocally(write);
  if (stored.ok) publishDay(service, date, stored.value);
  return stored;
}

/** Returns today to automatic timing, keeping the typed record as a copy. */
export function resumeAutomaticTiming(): StoreResult<WorkLogEntry> {
  const { service } = storeDevice();
  const now = new Date();
  const stored = storeLocally(() => service.resumeAutomaticWork(now));
  if (stored.ok) publishDay(service, now, stored.value);
  return stored;
}
