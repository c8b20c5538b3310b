// Focus trap of the dialogs and bottom sheets, and the page-wide stack of open panels.

/** A focus trap's handle: `update` swaps the close action, `destroy` uninstalls the trap. */
export interface FocusTrap {
  update(close: () => void): void;
  destroy(): void;
}

/**
 * The panels of the open dialogs and sheets, in the order they were opened; the last one is
 * the top and the only one that reacts to keys.
 */
export const dialogStack: HTMLElement[] = [];

const FOCUSABLE = [
  'button:not([disabled])',
  'input:not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'a[href]',
  '[tabindex="0"]',
].join(',');

/** The panel's focusable controls in document order, only those that have a layout box. */
export function focusableIn(panel: HTMLElement): HTMLElement[] {
  return Array.from(panel.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => el.getClientRects().length > 0,
  );
}

function isTop(panel: HTMLElement): boolean {
  return dialogStack.length > 0 && dialogStack[dialogStack.length - 1] === panel;
}

/**
 * Installs the focus trap on a dialog's panel: focus moves into the panel, Tab and Shift+Tab
 * wrap around its controls, Escape calls `close` (which may refuse), and the focus goes back to
 * where it was when the trap is destroyed. Usable as a Svelte action: `use:trapFocus={close}`.
 */
export function trapFocus(panel: HTMLElement, close: () => void): FocusTrap {
  let closeAction = close;
  const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  dialogStack.push(panel);

  queueMicrotask(() => {
    if (!isTop(panel)) return;
    const first = focusableIn(panel)[0];
    (first ?? panel).focus();
  });

  const onKey = (event: KeyboardEvent): void => {
    if (!isTop(panel)) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      closeAction();
      return;
    }
    if (event.key !== 'Tab') return;
    const list = focusableIn(panel);
    if (list.length === 0) {
      event.preventDefault();
      panel.focus();
      return;
    }
    const active = document.activeElement as HTMLElement | null;
    const index = active ? list.indexOf(active) : -1;
    if (event.shiftKey) {
      if (index <= 0) {
        event.preventDefault();
        list[list.length - 1].focus();
      }
    } else if (index === -1 || index === list.length - 1) {
      event.preventDefault();
      list[0].focus();
    }
  };
  document.addEventListener('keydown', onKey, true);

  return {
    update(next: () => void) {
      closeAction = next;
    },
    destroy() {
      document.removeEventListener('keydown', onKey, true);
      const at = dialogStack.lastIndexOf(panel);
      if (at !== -1) dialogStack.splice(at, 1);
      if (previous && document.contains(previous)) previous.focus();
    },
  };
}
