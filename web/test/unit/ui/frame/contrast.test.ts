// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { CONTRAST_CLASS, DESKTOP_CONTRAST_EVENT, followContrast } from '../../../../src/ui/frame/contrast';

// jsdom has no matchMedia: a media query list whose answer the test sets and announces.
class FakeMediaQueryList extends EventTarget {
  constructor(
    readonly media: string,
    public matches: boolean,
  ) {
    super();
  }

  set(matches: boolean): void {
    this.matches = matches;
    this.dispatchEvent(new Event('change'));
  }
}

let queries: FakeMediaQueryList[] = [];
let stop: (() => void) | null = null;

function start(media: boolean, desktop?: string): FakeMediaQueryList {
  if (desktop === undefined) delete window.__VELTRIM_DESKTOP_CONTRAST__;
  else window.__VELTRIM_DESKTOP_CONTRAST__ = desktop;
  window.matchMedia = (query: string) => {
    const list = new FakeMediaQueryList(query, query === '(prefers-contrast: more)' && media);
    queries.push(list);
    return list as unknown as MediaQueryList;
  };
  stop = followContrast();
  expect(queries.map((q) => q.media)).toEqual(['(prefers-contrast: more)']);
  return queries[0];
}

function desktopSays(value: string | undefined): void {
  if (value === undefined) delete window.__VELTRIM_DESKTOP_CONTRAST__;
  else window.__VELTRIM_DESKTOP_CONTRAST__ = value;
  window.dispatchEvent(new Event(DESKTOP_CONTRAST_EVENT));
}

const on = () => document.documentElement.classList.contains(CONTRAST_CLASS);

afterEach(() => {
  stop?.();
  stop = null;
  queries = [];
  document.documentElement.className = '';
  delete window.__VELTRIM_DESKTOP_CONTRAST__;
});

describe('contrast class at start', () => {
  const cases: { media: boolean; desktop?: string; expected: boolean }[] = [
    { media: false, expected: false },
    { media: true, expected: true },
    { media: false, desktop: 'more', expected: true },
    { media: true, desktop: 'more', expected: true },
    { media: false, desktop: 'no-preference', expected: false },
    { media: false, desktop: 'MORE', expected: false },
  ];
  for (const c of cases) {
    it(`media ${c.media}, desktop ${c.desktop ?? 'unset'}: ${c.expected ? 'on' : 'off'}`, () => {
      start(c.media, c.desktop);
      expect(on()).toBe(c.expected);
    });
  }

  it('keeps the other classes of the root', () => {
    document.documentElement.classList.add('dark');
    start(true);
    expect([...document.documentElement.classList]).toEqual(['dark', CONTRAST_CLASS]);
  });
});

describe('contrast class follows both sources', () => {
  it('follows the media query while the desktop asks for nothing', () => {
    const media = start(false);
    media.set(true);
    expect(on()).toBe(true);
    media.set(false);
    expect(on()).toBe(false);
  });

  it('follows the shell event while the media query does not match', () => {
    start(false);
    desktopSays('more');
    expect(on()).toBe(true);
    desktopSays('no-preference');
    expect(on()).toBe(false);
    desktopSays('more');
    desktopSays(undefined);
    expect(on()).toBe(false);
  });

  it('stays on while either source still asks for it', () => {
    const media = start(true, 'more');
    media.set(false);
    expect(on()).toBe(true);
    media.set(true);
    desktopSays('no-preference');
    expect(on()).toBe(true);
    media.set(false);
    expect(on()).toBe(false);
  });
});
