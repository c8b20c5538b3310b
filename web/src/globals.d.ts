// The globals the desktop shell defines before any page script runs.
import type { ShellBridge } from './sync/shell/bridge';

declare global {
  interface Window {
    /** True when the page runs in the desktop shell. */
    __VELTRIM_SHELL__?: boolean;
    /** The shell's command bridge. */
    __VELTRIM_IPC__?: ShellBridge;
    /**
     * "more" while the desktop asks for high contrast; the shell changes it whenever that setting
     * changes and then dispatches the window event `veltrim:desktop-contrast`.
     */
    __VELTRIM_DESKTOP_CONTRAST__?: string;
  }
}

export {};
