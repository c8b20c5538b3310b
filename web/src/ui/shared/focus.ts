// The move of the focus to the control that follows when the focused control leaves the page,
// and the focusable controls of a part of the page. The dialogs' and sheets' trap is in
// ./focus-trap, which loads with them.
import { tick } from 'svelte';

const FOCUSABLE = [
  'button:not([disabled])',
  'input:not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'a[href]',
  '[tabindex="0"]',
].join(',');

const isRendered = (el: Element): boolean => el.getClientRects().length > 0;

/** The panel's focusable controls in document order, only those that have a layout box. */
export function focusableIn(panel: HTMLElement): HTMLElement[] {
  return Array.from(panel.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(isRendered);
}

/**
 * The attribute that names a control `refocus` can send the focus to (`data-focus="add"`). A
 * control drawn again in another form (the sign-in button and the sign-out button in their place)
 * carries the same name, so the focus finds it.
 */
export const FOCUS_NAME = 'data-focus';

/**
 * Where `refocus` may send the focus: a control's name, the element itself, or a function that
 * finds it once the page is drawn (a control that does not exist yet when the caller asks).
 */
export type FocusTarget = string | HTMLElement | (() => HTMLElement | null | undefined) | null | undefined;

function hasLostFocus(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || !active.isConnected;
}

function findTarget(target: FocusTarget): HTMLElement | null {
  const el =
    typeof target === 'string'
      ? Array.from(document.querySelectorAll<HTMLElement>(`[${FOCUS_NAME}]`)).find((c) => c.getAttribute(FOCUS_NAME) === target)
      : typeof target === 'function'
        ? target()
        : target;
  return el && el.isConnected && el.matches(FOCUSABLE) && isRendered(el) ? el : null;
}

/**
 * Once the pending changes of the page are drawn: when the focus has been lost (the focused
 * control left the page and the focus fell to the body), focuses the first of the targets that
 * is in the page and can take it. A focus still on a control stays where it is, so a caller may
 * ask after an action that did not remove anything (a refused deletion, a form that stays open).
 */
export async function refocus(...targets: FocusTarget[]): Promise<void> {
  await tick();
  if (!hasLostFocus()) return;
  for (const target of targets) {
    const el = findTarget(target);
    if (el) {
      el.focus();
      return;
    }
  }
}
