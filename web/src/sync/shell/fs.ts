// The shell's text-file write, loaded on demand by the export.

interface ShellBridge {
  invoke(command: string, payload?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
}

/** Writes the text as UTF-8 to a path the save dialog returned; a refusal rejects. */
export async function writeTextFile(path: string, text: string): Promise<void> {
  const bridge = (window as unknown as { __VELTRIM_IPC__?: ShellBridge }).__VELTRIM_IPC__;
  if (!bridge) throw new Error('the desktop shell is not available');
  await bridge.invoke('plugin:fs|write_text_file', new TextEncoder().encode(text), {
    headers: { path: encodeURIComponent(path), options: '{}' },
  });
}
