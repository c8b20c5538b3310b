// The observable stores of the device's local state and the actions that change it.

import { writable } from 'svelte/store';
import { formatDateKey, type SalaryParams, type WorkLog, type WorkLogEntry } from '../engine';
import { queueSettings, queueWorkLogDay } from '../sync';
import { localStore } from './local-store';
import { STORAGE_KEYS, createStorageService, type FishingState } from './storage';

/** The one storage service over local storage. */
export const storageService = createStorageService(localStore);

/** Dark theme; follows only what was chosen on this device. */
export const isDark = writable(localStore.get(STORAGE_KEYS.THEME_MODE) === 'dark');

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

/** Hands a change to the sync layer without waiting for it; its outcome does not matter here. */
function handOff(send: () => Promise<unknown>): void {
  try {
    send().catch(() => undefined);
  } catch {
    // The local change is stored and published whatever the sync layer does with it.
  }
}

function failureMessage(error: unknown): string {
  const message = typeof error === 'object' && error !== null ? (error as { message?: unknown }).message : undefined;
  return typeof message === 'string' && message !== '' ? message : '参数无效';
}

function showAlert(message: string): void {
  if (typeof window !== 'undefined' && typeof window.alert === 'function') window.alert(message);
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
  handOff(() => queueSettings(saved));
}

/** Resets the settings to the defaults (rest days and extra income included) and queues the reset. */
export function restoreDefaults(): SalaryParams {
  const defaults = storageService.resetParams();
  params.set(defaults);
  handOff(() => queueSettings(defaults));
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
  handOff(() => queueWorkLogDay(formatDateKey(date), entry.minutes, entry.billing));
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
  handOff(() => queueWorkLogDay(formatDateKey(now), entry.minutes, entry.billing));
}
