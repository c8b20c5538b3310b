// The shell's save-file dialog, loaded on demand by the export.

import { shellBridge } from './bridge';

export interface SaveDialogFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  title: string;
  defaultPath: string;
  filters: SaveDialogFilter[];
}

/** Opens the save dialog; resolves with the chosen path, or null when the user cancelled. */
export async function saveDialog(options: SaveDialogOptions): Promise<string | null> {
  const chosen = await shellBridge().invoke('plugin:dialog|save', { options });
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}
