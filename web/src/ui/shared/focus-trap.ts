// Focus trap of the dialogs and bottom sheets and the page-wide stack of open panels. Only the
// dialogs and sheets use it, so it loads with them.
import { FOCUS_NAME, focusableIn, refocus } from './focus';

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

/** A scroll area that takes the focus only so that the keys can scroll it: Tab reaches it, but
 *  it is no control to start a dialog on. */
const SCROLL_AREA = '[role="group"][tabindex="0"]';

/** The Tab key, with or without Shift. WebKitGTK gives Shift+Tab (X's ISO_Left_Tab) the name
 *  "Unidentified", so there only its code tells it apart. */
function isTabKey(event: KeyboardEvent): boolean {
  return event.key === 'Tab' || (event.key === 'Unidentified' && event.code === 'Tab');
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
  // Should the opener leave the page while the dialog is open, the focus goes back to a control
  // of its name drawn in its place, else to the nearest control that stood after it, else before.
  const order = previous ? focusableIn(document.body) : [];
  const at = previous ? order.indexOf(previous) : -1;
  const fallbacks = at === -1 ? [] : [...order.slice(at + 1), ...order.slice(0, at).reverse()];
  dialogStack.push(panel);

  queueMicrotask(() => {
    if (!isTop(panel)) return;
    const first = focusableIn(panel).find((el) => !el.matches(SCROLL_AREA));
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
    if (!isTabKey(event)) return;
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
      // The close may also redraw the opener or take it away: once the page is drawn, a lost
      // focus goes to its stand-in, inside the dialog now on top when one still is.
      const scope = dialogStack.at(-1);
      const stayIn = (el: HTMLElement): HTMLElement | null => (!scope || scope.contains(el) ? el : null);
      void refocus(previous, previous?.getAttribute(FOCUS_NAME), ...fallbacks.map(stayIn));
    },
  };
}
