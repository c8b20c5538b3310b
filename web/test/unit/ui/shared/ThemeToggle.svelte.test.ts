// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import ThemeToggle from '../../../../src/ui/shared/ThemeToggle.svelte';

type Event = ['change', boolean] | ['progress', number];

let component: Record<string, unknown> | null = null;

function show(dark: boolean) {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const events: Event[] = [];
  const props = $state({
    dark,
    onchange: (d: { dark: boolean }) => events.push(['change', d.dark]),
    onprogress: (d: { progress: number }) => events.push(['progress', d.progress]),
  });
  component = mount(ThemeToggle, { target: host, props });
  flushSync();
  const button = host.querySelector('button') as HTMLButtonElement;
  const thumb = host.querySelector('.thumb') as HTMLElement;
  const pointer = (type: string, x: number): void => {
    button.dispatchEvent(new PointerEvent(type, { clientX: x, pointerId: 1, bubbles: true }));
    flushSync();
  };
  return {
    props,
    events,
    button,
    thumb,
    down: (x: number) => pointer('pointerdown', x),
    move: (x: number) => pointer('pointermove', x),
    up: (x: number) => pointer('pointerup', x),
    cancel: () => pointer('pointercancel', 0),
    click: () => {
      button.click();
      flushSync();
    },
  };
}

beforeEach(() => {
  // The standard 74 px track gives a travel of 36 px.
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const width = this.classList.contains('track') ? 74 : 0;
    return { width, height: 0, top: 0, left: 0, right: width, bottom: 0, x: 0, y: 0, toJSON() {} } as DOMRect;
  });
});

afterEach(() => {
  if (component) unmount(component);
  component = null;
  document.body.innerHTML = '';
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('ThemeToggle', () => {
  it('renders the switch with its drawings', () => {
    const t = show(false);
    expect(t.button.getAttribute('type')).toBe('button');
    expect(t.button.getAttribute('aria-label')).toBe('切换深色主题');
    expect(t.button.getAttribute('aria-pressed')).toBe('false');
    expect(t.button.className).toContain('theme-toggle');
    expect(t.button.querySelectorAll('.icon-sun .sun-px')).toHaveLength(12);
    expect(t.button.querySelectorAll('.icon-moon .moon-px')).toHaveLength(14);
    expect(t.button.querySelectorAll('.icon-moon .star')).toHaveLength(3);
    expect(t.thumb.style.transform).toBe('translateX(0px)');
  });

  it('toggles on a press and release without movement, by the click', () => {
    const t = show(false);
    t.down(100);
    t.up(100);
    expect(t.events).toEqual([]);
    t.click();
    expect(t.events).toEqual([
      ['change', true],
      ['progress', 1],
    ]);
    expect(t.button.getAttribute('aria-pressed')).toBe('true');
    expect(t.button.classList.contains('dark')).toBe(true);
    expect(t.thumb.style.transform).toBe('translateX(36px)');
  });

  it('settles on dark after a drag past the middle and swallows the click that follows', () => {
    const t = show(false);
    t.down(100);
    expect(t.button.classList.contains('dragging')).toBe(true);
    t.move(120);
    expect(t.thumb.style.transform).toBe(`translateX(${(20 / 36) * 36}px)`);
    t.up(120);
    expect(t.button.classList.contains('dragging')).toBe(false);
    t.click();
    expect(t.events).toEqual([
      ['progress', 20 / 36],
      ['change', true],
      ['progress', 1],
    ]);
  });

  it.each([
    { dx: 0.2, after: 'the click toggles', events: [['progress', 0.2 / 36], ['change', true], ['progress', 1]] },
    { dx: 0.4, after: 'the release settles on light', events: [['progress', 0.4 / 36], ['change', false], ['progress', 0]] },
    { dx: 18, after: 'exactly 0.5 settles on dark', events: [['progress', 0.5], ['change', true], ['progress', 1]] },
    { dx: 0.49 * 36, after: '0.49 settles on light', events: [['progress', 0.49], ['change', false], ['progress', 0]] },
  ])('a drag of $dx px: $after', ({ dx, events }) => {
    const t = show(false);
    t.down(100);
    t.move(100 + dx);
    t.up(100 + dx);
    t.click();
    expect(t.events).toHaveLength(3);
    expect(t.events[0][0]).toBe('progress');
    expect(t.events[0][1]).toBeCloseTo(events[0][1] as number, 10);
    expect(t.events.slice(1)).toEqual(events.slice(1));
  });

  it('returns to the current end on cancel, without a change', () => {
    vi.useFakeTimers();
    const t = show(true);
    t.down(100);
    expect(t.button.classList.contains('rippling')).toBe(true);
    t.move(80);
    t.cancel();
    expect(t.events.at(-1)).toEqual(['progress', 1]);
    expect(t.events.some((e) => e[0] === 'change')).toBe(false);
    expect(t.thumb.style.transform).toBe('translateX(36px)');
    expect(t.button.classList.contains('rippling')).toBe(false);
    // A click after a cancelled drag toggles normally.
    t.click();
    expect(t.events.at(-2)).toEqual(['change', false]);
  });

  it('ends the ripple 600 ms after the latest press', () => {
    vi.useFakeTimers();
    const t = show(false);
    t.down(0);
    t.up(0);
    vi.advanceTimersByTime(400);
    t.down(0);
    t.up(0);
    vi.advanceTimersByTime(400);
    flushSync();
    expect(t.button.classList.contains('rippling')).toBe(true);
    vi.advanceTimersByTime(200);
    flushSync();
    expect(t.button.classList.contains('rippling')).toBe(false);
  });

  it('follows the owner, except while a drag is under way', () => {
    const t = show(false);
    t.props.dark = true;
    flushSync();
    expect(t.thumb.style.transform).toBe('translateX(36px)');
    expect(t.button.getAttribute('aria-pressed')).toBe('true');

    t.down(100);
    t.move(95);
    t.props.dark = false;
    flushSync();
    expect(t.thumb.style.transform).toBe('translateX(31px)');
    t.up(95);
    // The drag moved, so it decides: it settles on the end nearer the thumb.
    expect(t.events.slice(-2)).toEqual([
      ['change', true],
      ['progress', 1],
    ]);
  });
});
