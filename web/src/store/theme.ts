// The theme chosen on this device, as stored, and the page's root class that shows it.
import { STORAGE_KEYS } from './keys';
import type { KeyValueStore } from './local-store';

/** The theme chosen on this device, as stored. */
export function readIsDark(storage: KeyValueStore): boolean {
  return storage.get(STORAGE_KEYS.THEME_MODE) === 'dark';
}

/**
 * Stores the theme. A storage that refuses the write only loses the remembered choice: the theme
 * still applies, and is remembered next time if storage takes it then.
 */
export function storeTheme(storage: KeyValueStore, dark: boolean): void {
  try {
    storage.set(STORAGE_KEYS.THEME_MODE, dark ? 'dark' : 'light');
  } catch {
    // See above.
  }
}

/** Sets the page's root element to the theme. */
export function showTheme(dark: boolean): void {
  if (typeof document !== 'undefined') document.documentElement.classList.toggle('dark', dark);
}
