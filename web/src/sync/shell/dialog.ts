// The shell's save-file dialog, loaded on demand by the export.

interface ShellBridge {
  invoke(command: string, payload?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
}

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
  const bridge = (window as unknown as { __VELTRIM_IPC__?: ShellBridge }).__VELTRIM_IPC__;
  if (!bridge) throw new Error('the desktop shell is not available');
  const chosen = await bridge.invoke('plugin:dialog|save', { options });
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}
