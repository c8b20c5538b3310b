// The shell's text-file write, loaded on demand by the export.

import { shellBridge } from './bridge';

/** Writes the text as UTF-8 to a path the save dialog returned; a refusal rejects. */
export async function writeTextFile(path: string, text: string): Promise<void> {
  await shellBridge().invoke('plugin:fs|write_text_file', new TextEncoder().encode(text), {
    headers: { path: encodeURIComponent(path), options: '{}' },
  });
}
