import { flushSync } from 'svelte';

// Long lists draw only the rows around what the scrolling area shows; padding above and below
// the drawn rows stands for the others, so the list keeps its height, its scroll bar and what
// follows it (the add form) in place, and a list of thousands of records costs a screenful.
//
// Kept in place of a virtual-list package. virtua 0.54 and TanStack Virtual 3.13 were tried in
// the record list: both draw no row before the scrolling box has been measured, and after a jump
// to the end made before that first measure they stop short of the oldest row unless told each
// row's exact height in advance; virtua also wraps every row in positioned boxes and grows the
// entry script past its budget, TanStack Virtual adds about 35 kB to the record screens' chunk.

/** Rows drawn at a time, and how many of them lie above the first visible row. */
export const WINDOW_ROWS = 60;
const LEAD_ROWS = 15;
/** Height of a row with its gap, until the drawn rows have been measured. */
const FIRST_PITCH_PX = 72;

export interface RowWindow {
  /** The drawn rows: from `start` up to, not including, `end`. */
  readonly start: number;
  readonly end: number;
  /** Inline style of the list element: the padding for the rows not drawn; none for a short list. */
  readonly style: string | undefined;
  /** Action for the list element: follows the scrolling and measures the rows. */
  track(list: HTMLElement): { destroy(): void };
}

function scrollingAncestor(node: HTMLElement): HTMLElement | null {
  for (let el = node.parentElement; el; el = el.parentElement) {
    const overflow = getComputedStyle(el).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return el;
  }
  return null;
}

/** A window over a list of `total()` rows; a list of at most WINDOW_ROWS rows is drawn whole. */
export function createRowWindow(total: () => number): RowWindow {
  let wanted = $state(0);
  let pitch = $state(FIRST_PITCH_PX);
  const windowed = $derived(total() > WINDOW_ROWS);
  const start = $derived(windowed ? Math.max(0, Math.min(wanted, total() - WINDOW_ROWS)) : 0);
  const end = $derived(windowed ? start + WINDOW_ROWS : total());

  return {
    get start() {
      return start;
    },
    get end() {
      return end;
    },
    get style() {
      if (!windowed) return undefined;
      const above = Math.round(start * pitch);
      const below = Math.round((total() - end) * pitch);
      return `padding-top: ${above}px; padding-bottom: ${below}px; overflow-anchor: none`;
    },
    track(list: HTMLElement) {
      const scroller = scrollingAncestor(list);
      const target: HTMLElement | Window = scroller ?? window;
      const box: Element = scroller ?? document.scrollingElement ?? document.documentElement;
      let frame = 0;
      const update = (): void => {
        frame = 0;
        if (!windowed) return;
        const children = list.children;
        const atEnd = box.scrollTop > 0 && box.scrollTop >= box.scrollHeight - box.clientHeight - 1;
        const style = getComputedStyle(list);
        const above = Number.parseFloat(style.paddingTop);
        const drawn = list.clientHeight - above - Number.parseFloat(style.paddingBottom);
        const viewTop = scroller ? scroller.getBoundingClientRect().top : 0;
        const offset = viewTop - list.getBoundingClientRect().top;
        // The row at the top of the view and how far into it the view starts, read from the page
        // as it is laid out now: the padding stands for rows at the pitch it was drawn with.
        const drawnPitch = pitch;
        const drawnStart = start;
        let row: number;
        let into: number;
        if (offset < above) {
          row = Math.floor(offset / drawnPitch);
          into = offset - row * drawnPitch;
        } else if (offset < above + drawn) {
          let k = 0;
          while (k < children.length - 1 && children[k + 1].getBoundingClientRect().top <= viewTop) k += 1;
          row = start + k;
          into = viewTop - children[k].getBoundingClientRect().top;
        } else {
          const past = offset - above - drawn;
          // Below the last row (what follows the list) counts from the last row.
          row = Math.min(end + Math.floor(past / drawnPitch), total() - 1);
          into = past - (row - end) * drawnPitch;
        }
        if (children.length > 0 && drawn > 0) pitch = drawn / children.length;
        wanted = Math.max(0, row - LEAD_ROWS);
        if (offset <= 0 || (pitch === drawnPitch && start === drawnStart)) return;
        // The padding or the drawn rows changed under the view: bring the same row back to the top
        // (or stay at the end), so a jump lands where it was aimed and a new pitch does not move
        // what the user sees.
        flushSync();
        if (atEnd) {
          target.scrollTo({ top: box.scrollHeight, behavior: 'instant' });
          return;
        }
        const anchor = children[row - start];
        if (!anchor) return;
        const shift = anchor.getBoundingClientRect().top + into - viewTop;
        if (Math.abs(shift) >= 1) target.scrollBy({ top: shift, behavior: 'instant' });
      };
      const schedule = (): void => {
        if (frame === 0) frame = requestAnimationFrame(update);
      };
      target.addEventListener('scroll', schedule, { passive: true });
      window.addEventListener('resize', schedule);
      // Measure the rows once they are drawn, before the user has scrolled.
      schedule();
      return {
        destroy() {
          target.removeEventListener('scroll', schedule);
          window.removeEventListener('resize', schedule);
          if (frame !== 0) cancelAnimationFrame(frame);
        },
      };
    },
  };
}
