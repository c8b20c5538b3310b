// The observable stores of the device's local state and the actions that change it. Each action
// stores the change, publishes it and hands it to the sync layer; a change that cannot be stored
// is told to the user by the action itself and reported in its result.

import { get } from 'svelte/store';
import { formatDateKey, isRecord, type SalaryParams, type WorkLogEntry } from '../engine';
import { handOff, storeLayer } from './connect';
import { isDark, publishFishing, publishParams, publishStored, publishTheme } from './publish';
import { attemptWrite, showAlert, storeLocally, type StoreResult } from './result';
import type { FishingState } from './storage';
import { commitWith } from './commit';
import { STORAGE_KEYS } from './keys';
import { storeTheme } from './theme';

export { fishing, isDark, params, workLog } from './publish';
export { readIsDark } from './theme';

/**
 * Switches the theme: stored and published, and shown on the root element. A storage that refuses
 * the write only loses the remembered choice: the theme still applies. Never sent to the service.
 */
export function setDarkTheme(dark: boolean): void {
  if (get(isDark) === dark) return;
  storeTheme(storeLayer().storage, dark);
  publishTheme(dark);
}

/** Switches slacking mode on (restarting its time) or off. Never sent to the service. */
export function setFishingMode(on: boolean): StoreResult<FishingState> {
  const { service } = storeLayer();
  const stored = storeLocally(() => service.setFishing(on));
  if (stored.ok) publishFishing(stored.value);
  return stored;
}

/**
 * Stores and publishes the settings and queues them. An invalid record is refused with an alert
 * of its validation message, a write storage refuses with the failure's own message.
 */
export function commitParams(record: SalaryParams): StoreResult<SalaryParams> {
  return commitWith((service) => service.saveParams(record));
}

/** Resets the settings to the defaults (rest days and extra income included) and queues the reset. */
export function restoreDefaults(): StoreResult<SalaryParams> {
  const { service } = storeLayer();
  const reset = storeLocally(() => service.resetParams());
  if (!reset.ok) return reset;
  const defaults = reset.value;
  publishParams(defaults);
  handOff((queue) => queue.queueSettings(defaults));
  return reset;
}

/** The stored entry of a date, read from storage rather than the store. */
export function readWorkLogOfDate(date: Date): WorkLogEntry | null {
  return storeLayer().service.getWorkLogOfDate(date);
}

/** Publishes the day just stored with the log read afresh and queues it. */
function publishDay(date: Date, entry: WorkLogEntry): void {
  publishStored(storeLayer(), STORAGE_KEYS.WORK_LOG);
  handOff((queue) => queue.queueWorkLogDay(formatDateKey(date), entry.minutes, entry.billing));
}

/**
 * Records a day's minutes (typed, or an automatic sample), publishes the log and queues the day.
 * An automatic sample is no change of the user's: one storage refuses is not told, and the next
 * sample tries again.
 */
export function recordWorkMinutes(date: Date, minutes: number, automatic = false): StoreResult<WorkLogEntry> {
  const { service } = storeLayer();
  const write = () => service.setWorkLogOfDate(date, minutes, automatic);
  const stored = automatic ? attemptWrite(write) : storeLocally(write);
  if (stored.ok) publishDay(date, stored.value);
  return stored;
}

/** Returns today to automatic timing, keeping the typed record as a copy. */
export function resumeAutomaticTiming(): StoreResult<WorkLogEntry> {
  const { service } = storeLayer();
  const now = new Date();
  const stored = storeLocally(() => service.resumeAutomaticWork(now));
  if (stored.ok) publishDay(now, stored.value);
  return stored;
}
