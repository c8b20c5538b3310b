// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { focusableIn, refocus } from '../../../../src/ui/shared/focus';
import { dialogStack, trapFocus, type FocusTrap } from '../../../../src/ui/shared/focus-trap';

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
    // A scroll area that takes the focus for its keys (the income chart) is passed over.
    const p = panel('<p>text</p><div role="group" tabindex="0" id="area">chart</div><button id="first">1</button><button>2</button>');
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

  it('wraps the Tab key that WebKitGTK names only by its code, and leaves other keys of unknown name', async () => {
    // Shift+Tab reaches WebKitGTK as ISO_Left_Tab, which it gives out as key "Unidentified".
    const p = panel('<button id="a">a</button><button id="b">b</button><button id="c">c</button>');
    install(p);
    await tick();
    const [a, b, c] = ['a', 'b', 'c'].map((id) => document.getElementById(id)!);
    const unnamed = (code: string, shiftKey: boolean): KeyboardEvent => {
      const event = new KeyboardEvent('keydown', { key: 'Unidentified', code, shiftKey, bubbles: true, cancelable: true });
      document.activeElement!.dispatchEvent(event);
      return event;
    };
    const cases: { from: HTMLElement; code: string; shift: boolean; to: HTMLElement; prevented: boolean }[] = [
      { from: a, code: 'Tab', shift: true, to: c, prevented: true },
      { from: c, code: 'Tab', shift: false, to: a, prevented: true },
      { from: b, code: 'Tab', shift: true, to: b, prevented: false },
      { from: a, code: 'KeyQ', shift: true, to: a, prevented: false },
      { from: c, code: 'KeyQ', shift: false, to: c, prevented: false },
    ];
    for (const { from, code, shift, to, prevented } of cases) {
      from.focus();
      const event = unnamed(code, shift);
      const name = `${shift ? 'Shift+' : ''}${code} on ${from.id}`;
      expect(document.activeElement, name).toBe(to);
      expect(event.defaultPrevented, name).toBe(prevented);
    }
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

describe('refocus', () => {
  beforeEach(() => {
    vi.spyOn(Element.prototype, 'getClientRects').mockImplementation(function (this: Element) {
      return (rendered(this) ? [{}] : []) as unknown as DOMRectList;
    });
    document.body.innerHTML = `
      <button id="gone">gone</button>
      <button id="disabled" data-focus="off" disabled>off</button>
      <div style="display:none"><button data-focus="hidden">hidden</button></div>
      <button id="add" data-focus="add">add</button>
      <input id="field" data-focus="field">`;
  });
  afterEach(() => {
    vi.restoreAllMocks();
    document.body.innerHTML = '';
  });

  const loseFocus = (): void => {
    const gone = document.getElementById('gone')!;
    gone.focus();
    gone.remove();
  };

  it.each([
    { case: 'a name', targets: ['add'], focused: 'add' },
    { case: 'the first name present', targets: ['missing', 'field', 'add'], focused: 'field' },
    { case: 'past a disabled and a hidden control', targets: ['off', 'hidden', 'add'], focused: 'add' },
    { case: 'an element', targets: [() => document.getElementById('field')], focused: 'field' },
    { case: 'past a removed element and an empty finder', targets: [document.createElement('button'), () => null, 'add'], focused: 'add' },
  ])('moves a lost focus to $case', async ({ targets, focused }) => {
    loseFocus();
    await refocus(...(targets as Parameters<typeof refocus>));
    expect(document.activeElement?.id).toBe(focused);
  });

  it('finds a control drawn only once the pending changes are in', async () => {
    loseFocus();
    const done = refocus('late');
    const late = document.createElement('button');
    late.dataset.focus = 'late';
    document.body.appendChild(late);
    await done;
    expect(document.activeElement).toBe(late);
  });

  it('leaves a focus that is still on a control, and a lost one when no target is there', async () => {
    const field = document.getElementById('field')!;
    field.focus();
    await refocus('add');
    expect(document.activeElement).toBe(field);

    loseFocus();
    await refocus('missing', 'hidden');
    expect(document.activeElement).toBe(document.body);
  });
});

describe('trapFocus when the opener is drawn again or gone', () => {
  beforeEach(() => {
    vi.spyOn(Element.prototype, 'getClientRects').mockImplementation(function (this: Element) {
      return (rendered(this) ? [{}] : []) as unknown as DOMRectList;
    });
  });
  afterEach(() => {
    vi.restoreAllMocks();
    document.body.innerHTML = '';
  });

  async function closeAfter(change: () => void): Promise<void> {
    const p = panel('<button>in</button>');
    const trap = trapFocus(p, () => {});
    await tick();
    change();
    trap.destroy();
    p.remove();
    // The fallback waits for the page to be drawn.
    await tick();
    await tick();
  }

  it('focuses the control of the opener\'s name drawn in its place', async () => {
    document.body.innerHTML = '<button id="before">b</button><span id="slot"><button data-focus="account">登录</button></span><button id="after">a</button>';
    (document.querySelector('[data-focus="account"]') as HTMLElement).focus();
    await closeAfter(() => {
      document.getElementById('slot')!.innerHTML = '<button id="again" data-focus="account">退出</button>';
    });
    expect(document.activeElement?.id).toBe('again');
  });

  it('focuses the nearest control that stood after the opener, else before it', async () => {
    document.body.innerHTML = '<button id="before">b</button><button id="opener">o</button><button id="next" disabled>n</button><button id="after">a</button>';
    document.getElementById('opener')!.focus();
    await closeAfter(() => {
      document.getElementById('opener')!.remove();
    });
    expect(document.activeElement?.id).toBe('after');

    document.body.innerHTML = '<button id="before">b</button><button id="opener">o</button><button id="after">a</button>';
    document.getElementById('opener')!.focus();
    await closeAfter(() => {
      document.getElementById('opener')!.remove();
      document.getElementById('after')!.remove();
    });
    expect(document.activeElement?.id).toBe('before');
  });

  it('falls back inside the dialog still open below', async () => {
    document.body.innerHTML = '<button id="page">page</button>';
    const lower = panel('<button id="l1">l1</button><button id="opener">o</button>');
    const lowerTrap = trapFocus(lower, () => {});
    await tick();
    document.getElementById('opener')!.focus();
    // The page's button stands after the opener in the document, but the lower dialog holds the keys.
    document.body.appendChild(document.getElementById('page')!);
    await closeAfter(() => {
      document.getElementById('opener')!.remove();
    });
    expect(document.activeElement?.id).toBe('l1');
    lowerTrap.destroy();
  });
});
