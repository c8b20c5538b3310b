// An interval that runs only while the page is visible.

/**
 * Calls `fn` at once and then every `periodMs` while the page is visible. Hiding the page
 * stops the calls; each return to visibility calls `fn` at once and starts the period afresh.
 * Returns the function that stops it for good.
 */
export function runWhileVisible(fn: () => void, periodMs: number): () => void {
  let timer: ReturnType<typeof setInterval> | null = null;

  const stopTimer = (): void => {
    if (timer !== null) {
      clearInterval(timer);
      timer = null;
    }
  };

  const sync = (): void => {
    stopTimer();
    if (document.hidden) return;
    fn();
    timer = setInterval(fn, periodMs);
  };

  document.addEventListener('visibilitychange', sync);
  sync();

  return () => {
    stopTimer();
    document.removeEventListener('visibilitychange', sync);
  };
}
