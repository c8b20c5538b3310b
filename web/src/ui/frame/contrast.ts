// The contrast mode: the root element carries the class `contrast-more` while the browser reports
// a preference for more contrast, or while the desktop shell reports the desktop's high-contrast
// setting (which the web view does not always pass on as that preference). Every contrast rule of
// the style sheets hangs on this class.

export const CONTRAST_CLASS = 'contrast-more';
/** Dispatched on the window by the shell after it changed `__VELTRIM_DESKTOP_CONTRAST__`. */
export const DESKTOP_CONTRAST_EVENT = 'veltrim:desktop-contrast';
const MORE_CONTRAST_QUERY = '(prefers-contrast: more)';

/** Sets the class from both sources now and after each change of either; returns the stop. */
export function followContrast(win: Window = window): () => void {
  const media = win.matchMedia(MORE_CONTRAST_QUERY);
  const apply = (): void => {
    const more = media.matches || win.__VELTRIM_DESKTOP_CONTRAST__ === 'more';
    win.document.documentElement.classList.toggle(CONTRAST_CLASS, more);
  };
  apply();
  media.addEventListener('change', apply);
  win.addEventListener(DESKTOP_CONTRAST_EVENT, apply);
  return () => {
    media.removeEventListener('change', apply);
    win.removeEventListener(DESKTOP_CONTRAST_EVENT, apply);
  };
}
