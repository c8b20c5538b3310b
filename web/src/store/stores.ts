// The observable stores of the device's local state and the actions that change it.

import { writable } from 'svelte/store';
import { formatDateKey, isRecord, type SalaryParams, type WorkLog, type WorkLogEntry } from '../engine';
import { STORAGE_KEYS } from './keys';
import { localStore } from './local-store';
import { handOff } from './outbox-queue';
import { createStorageService, type FishingState } from './storage';

/** What the user is told when this device refuses to store a change. */
export const REFUSED_WRITE_MESSAGE = '本机存储失败，修改未能保存';

function showAlert(message: string): void {
  if (typeof window !== 'undefined' && typeof window.alert === 'function') window.alert(message);
}

/** Tells the user that a change could not be stored on this device. */
export function alertRefusedWrite(): void {
  showAlert(REFUSED_WRITE_MESSAGE);
}

/**
 * Runs a write of local storage for a change the user made; when storage refuses it the user is
 * told and false is returned, so the caller shows nothing as saved and queues nothing.
 */
export function storeLocally(write: () => void): boolean {
  try {
    write();
    return true;
  } catch {
    alertRefusedWrite();
    return false;
  }
}

// The recovery copy is written whenever damaged settings are read; a storage that keeps refusing
// it is reported once per page, not at every read.
let recoveryCopyRefused = false;

/** The one storage service over local storage. */
export const storageService = createStorageService(localStore, {
  onRefusedRecoveryCopy: () => {
    if (recoveryCopyRefused) return;
    recoveryCopyRefused = true;
    alertRefusedWrite();
  },
});

/** Dark theme; follows only what was chosen on this device. */
export const isDark = writable(readIsDark());

isDark.subscribe((dark) => {
  try {
    localStore.set(STORAGE_KEYS.THEME_MODE, dark ? 'dark' : 'light');
  } catch {
    // A storage that refuses the write only loses the remembered choice; the theme still applies.
  }
  if (typeof document !== 'undefined') document.documentElement.classList.toggle('dark', dark);
});

export const params = writable<SalaryParams>(storageService.getParams());
export const fishing = writable<FishingState>(storageService.getFishingState());
export const workLog = writable<WorkLog>(storageService.getWorkLog());

function failureMessage(error: unknown): string {
  const message = isRecord(error) ? error.message : undefined;
  return typeof message === 'string' && message !== '' ? message : '参数无效';
}

/** Switches slacking mode on (restarting its time) or off. Never sent to the service. */
export function setFishingMode(on: boolean): void {
  fishing.set(storageService.setFishing(on));
}

/** Stores and publishes the settings and queues them; an invalid record is refused with an alert. */
export function commitParams(record: SalaryParams): void {
  let saved: SalaryParams;
  try {
    saved = storageService.saveParams(record);
  } catch (error) {
    showAlert(failureMessage(error));
    return;
  }
  params.set(saved);
  handOff((queue) => queue.queueSettings(saved));
}

/** Resets the settings to the defaults (rest days and extra income included) and queues the reset. */
export function restoreDefaults(): SalaryParams {
  const defaults = storageService.resetParams();
  params.set(defaults);
  handOff((queue) => queue.queueSettings(defaults));
  return defaults;
}

/** The stored entry of a date, read from storage rather than the store. */
export function readWorkLogOfDate(date: Date): WorkLogEntry | null {
  return storageService.getWorkLogOfDate(date);
}

/** Records a day's minutes (typed, or an automatic sample), publishes the log and queues the day. */
export function recordWorkMinutes(date: Date, minutes: number, automatic = false): WorkLogEntry {
  const entry = storageService.setWorkLogOfDate(date, minutes, automatic);
  workLog.set(storageService.getWorkLog());
  handOff((queue) => queue.queueWorkLogDay(formatDateKey(date), entry.minutes, entry.billing));
  return entry;
}

export function reloadWorkLog(): void {
  workLog.set(storageService.getWorkLog());
}

export function reloadParams(): void {
  params.set(storageService.getParams());
}

/** Returns today to automatic timing, keeping the typed record as a copy. */
export function resumeAutomaticTiming(): void {
  const now = new Date();
  const entry = storageService.resumeAutomaticWork(now);
  workLog.set(storageService.getWorkLog());
  handOff((queue) => queue.queueWorkLogDay(formatDateKey(now), entry.minutes, entry.billing));
}

/** The theme chosen on this device, as stored. */
export function readIsDark(): boolean {
  return localStore.get(STORAGE_KEYS.THEME_MODE) === 'dark';
}
