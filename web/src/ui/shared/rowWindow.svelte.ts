// Long lists draw only the rows around what the scrolling area shows; padding above and below
// the drawn rows stands for the others, so the list keeps its height, its scroll bar and what
// follows it (the add form) in place, and a list of thousands of records costs a screenful.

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
      let frame = 0;
      const update = (): void => {
        frame = 0;
        if (!windowed) return;
        const rows = list.children.length;
        const style = getComputedStyle(list);
        const inner = list.clientHeight - Number.parseFloat(style.paddingTop) - Number.parseFloat(style.paddingBottom);
        if (rows > 0 && inner > 0) pitch = inner / rows;
        const viewTop = scroller ? scroller.getBoundingClientRect().top : 0;
        const firstVisible = Math.floor((viewTop - list.getBoundingClientRect().top) / pitch);
        wanted = Math.max(0, firstVisible - LEAD_ROWS);
      };
      const schedule = (): void => {
        if (frame === 0) frame = requestAnimationFrame(update);
      };
      target.addEventListener('scroll', schedule, { passive: true });
      window.addEventListener('resize', schedule);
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
