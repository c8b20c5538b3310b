// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dialogStack, focusableIn, trapFocus, type FocusTrap } from '../../../../src/ui/shared/focus';

// jsdom lays nothing out; count an element as rendered unless it or an ancestor is hidden.
function rendered(el: Element): boolean {
  for (let e: Element | null = el; e; e = e.parentElement) {
    if ((e as HTMLElement).hidden || (e as HTMLElement).style?.display === 'none') return false;
  }
  return true;
}

function press(key: string, shiftKey = false, target: EventTarget = document.activeElement ?? document.body): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
}

function panel(html: string): HTMLElement {
  const el = document.createElement('div');
  el.tabIndex = -1;
  el.innerHTML = html;
  document.body.appendChild(el);
  return el;
}

const tick = () => new Promise<void>((r) => queueMicrotask(r));

describe('trapFocus', () => {
  let traps: FocusTrap[] = [];
  let opener: HTMLButtonElement;

  beforeEach(() => {
    vi.spyOn(Element.prototype, 'getClientRects').mockImplementation(function (this: Element) {
      return (rendered(this) ? [{}] : []) as unknown as DOMRectList;
    });
    document.body.innerHTML = '<button id="opener">open</button>';
    opener = document.getElementById('opener') as HTMLButtonElement;
    opener.focus();
    traps = [];
  });
  afterEach(() => {
    for (const t of traps.reverse()) t.destroy();
    vi.restoreAllMocks();
    document.body.innerHTML = '';
  });

  const install = (p: HTMLElement, close: () => void = () => {}) => {
    const t = trapFocus(p, close);
    traps.push(t);
    return t;
  };

  it('lists enabled, rendered controls in document order, including ones that only look disabled', () => {
    const p = panel(`
      <button id="a">a</button>
      <button id="b" disabled>b</button>
      <input id="c"><input id="d" disabled>
      <select id="e"></select><textarea id="f"></textarea>
      <a id="g" href="#x">g</a><a id="h">no address</a>
      <span id="i" tabindex="0">i</span><span id="j" tabindex="-1">j</span>
      <div style="display:none"><button id="k">hidden</button></div>
      <button id="l" class="disabled">looks disabled</button>`);
    expect(focusableIn(p).map((e) => e.id)).toEqual(['a', 'c', 'e', 'f', 'g', 'i', 'l']);
  });

  it('focuses the first control in a microtask, or the panel when it has none', async () => {
    const p = panel('<p>text</p><button id="first">1</button><button>2</button>');
    install(p);
    expect(dialogStack.at(-1)).toBe(p);
    expect(document.activeElement).toBe(opener);
    await tick();
    expect(document.activeElement?.id).toBe('first');

    const empty = panel('<p>nothing to focus</p>');
    install(empty);
    await tick();
    expect(document.activeElement).toBe(empty);
  });

  it('wraps Tab and Shift+Tab at the ends and lets the browser move in between', async () => {
    const p = panel('<button id="a">a</button><button id="b">b</button><button id="c">c</button>');
    install(p);
    await tick();
    const [a, b, c] = ['a', 'b', 'c'].map((id) => document.getElementById(id)!);

    c.focus();
    expect(press('Tab').defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(a);

    expect(press('Tab', true).defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(c);

    b.focus();
    expect(press('Tab').defaultPrevented).toBe(false);
    expect(press('Tab', true).defaultPrevented).toBe(false);
    expect(document.activeElement).toBe(b);

    // Focus outside the list: Tab goes to the first, Shift+Tab to the last.
    opener.focus();
    press('Tab');
    expect(document.activeElement).toBe(a);
    opener.focus();
    press('Tab', true);
    expect(document.activeElement).toBe(c);

    // The list is taken afresh: a control that stops being rendered is skipped.
    c.style.display = 'none';
    b.focus();
    press('Tab');
    expect(document.activeElement).toBe(a);
  });

  it('keeps the focus on the panel when nothing in it can be focused', async () => {
    const p = panel('<p>x</p>');
    install(p);
    await tick();
    opener.focus();
    expect(press('Tab').defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(p);
  });

  it('calls the close action on Escape before any page handler and stops the key', async () => {
    const p = panel('<input id="field">');
    const close = vi.fn();
    install(p, close);
    await tick();
    const pageHandler = vi.fn();
    document.getElementById('field')!.addEventListener('keydown', pageHandler);
    const event = press('Escape');
    expect(close).toHaveBeenCalledTimes(1);
    expect(event.defaultPrevented).toBe(true);
    expect(pageHandler).not.toHaveBeenCalled();

    // Other keys pass untouched.
    const enter = press('Enter');
    expect(enter.defaultPrevented).toBe(false);
    expect(pageHandler).toHaveBeenCalledTimes(1);
  });

  it('update replaces the close action', async () => {
    const first = vi.fn();
    const second = vi.fn();
    const t = install(panel('<button>x</button>'), first);
    t.update(second);
    press('Escape');
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });

  it('lets only the top of the stack react to keys, and returns the focus on destroy', async () => {
    const lowerClose = vi.fn();
    const upperClose = vi.fn();
    const lower = panel('<button id="l1">l1</button><button id="l2">l2</button>');
    const lowerTrap = trapFocus(lower, lowerClose);
    await tick();
    const l2 = document.getElementById('l2')!;
    l2.focus();

    const upper = panel('<button id="u">back</button>');
    const upperTrap = trapFocus(upper, upperClose);
    await tick();
    expect(dialogStack.slice(-2)).toEqual([lower, upper]);
    expect(document.activeElement?.id).toBe('u');

    press('Escape');
    expect(upperClose).toHaveBeenCalledTimes(1);
    expect(lowerClose).not.toHaveBeenCalled();
    press('Tab');
    expect(document.activeElement?.id).toBe('u');

    upperTrap.destroy();
    upper.remove();
    expect(dialogStack.includes(upper)).toBe(false);
    expect(document.activeElement).toBe(l2);

    press('Escape');
    expect(lowerClose).toHaveBeenCalledTimes(1);
    lowerTrap.destroy();
    expect(document.activeElement).toBe(opener);
    expect(dialogStack.includes(lower)).toBe(false);
  });

  it('skips the initial focus when another panel was pushed before the microtask', async () => {
    const lower = panel('<button id="l">l</button>');
    const upper = panel('<button id="u">u</button>');
    install(lower);
    install(upper);
    await tick();
    expect(document.activeElement?.id).toBe('u');
  });

  it('removes a panel from the middle of the stack and skips a focus target that left the document', async () => {
    const a = panel('<button>a</button>');
    const ta = trapFocus(a, () => {});
    await tick();
    const inner = a.querySelector('button')!;
    const b = panel('<button>b</button>');
    const tb = trapFocus(b, () => {});
    await tick();
    ta.destroy();
    expect(dialogStack.includes(a)).toBe(false);
    expect(dialogStack.at(-1)).toBe(b);
    a.remove();
    expect(document.contains(inner)).toBe(false);
    b.querySelector('button')!.focus();
    tb.destroy();
    // The remembered element (inside the removed panel) is gone: focus stays where it is.
    expect(document.activeElement).toBe(b.querySelector('button'));
  });
});
