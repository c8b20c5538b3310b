// jsdom lays nothing out, so no box ever changes size: its missing ResizeObserver is one that
// never reports. Imported by the component tests whose screens fit their figures to their boxes.
import { vi } from 'vitest';

vi.stubGlobal(
  'ResizeObserver',
  class {
    observe(): void {}
    unobserve(): void {}
    disconnect(): void {}
  },
);
