// The desktop shell's command bridge, shared by the shell modules the export loads on demand.

export interface ShellBridge {
  invoke(command: string, payload?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
}

/** The shell's bridge; throws when the page does not run inside the desktop shell. */
export function shellBridge(): ShellBridge {
  const bridge = window.__VELTRIM_IPC__;
  if (!bridge) throw new Error('the desktop shell is not available');
  return bridge;
}
