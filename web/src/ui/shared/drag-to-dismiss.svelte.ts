// Dragging a bottom sheet down by its handle: the panel follows the pointer at 0.6 of its
// travel and closes when released far enough down; otherwise it springs back.

/** The offset past which a released sheet closes: 100 px, or a quarter of a taller panel. */
export function dismissThreshold(panelHeight: number): number {
  return Math.max(100, 0.25 * panelHeight);
}

/** How far the panel is pushed down for a pointer moved `dy` px from the press. */
export function dragOffset(dy: number): number {
  return dy > 0 ? 0.6 * dy : 0;
}

export interface DragToDismiss {
  readonly dragging: boolean;
  /** How far the panel is pushed down, in px. */
  readonly offset: number;
  /** Pointer down on a sheet's handle; `close` is that sheet's close operation. */
  down(event: PointerEvent, close: () => void): void;
  move(event: PointerEvent): void;
  /** Pointer up or pointer cancel. */
  up(event: PointerEvent): void;
}

/** The drag state of one open sheet, made by the sheet's frame. */
export function createDragToDismiss(): DragToDismiss {
  let dragging = $state(false);
  let offset = $state(0);
  let start = 0;
  let panelHeight = 0;
  let close: (() => void) | null = null;

  return {
    get dragging() {
      return dragging;
    },
    get offset() {
      return offset;
    },
    down(event, closeSheet) {
      const handle = event.currentTarget as HTMLElement;
      dragging = true;
      start = event.clientY;
      offset = 0;
      close = closeSheet;
      try {
        handle.setPointerCapture(event.pointerId);
      } catch {
        // The pointer may already be gone.
      }
      panelHeight = handle.parentElement ? handle.parentElement.getBoundingClientRect().height : 0;
    },
    move(event) {
      if (!dragging) return;
      offset = dragOffset(event.clientY - start);
    },
    up(event) {
      if (!dragging) return;
      dragging = false;
      try {
        (event.currentTarget as HTMLElement).releasePointerCapture(event.pointerId);
      } catch {
        // Already released.
      }
      const closeSheet = close;
      close = null;
      const past = offset > dismissThreshold(panelHeight);
      offset = 0;
      if (past && closeSheet) closeSheet();
    },
  };
}
