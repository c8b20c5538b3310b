// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { runWhileVisible } from '../../../../src/ui/shared/visible';

let hidden = false;

function setHidden(value: boolean): void {
  hidden = value;
  document.dispatchEvent(new Event('visibilitychange'));
}

describe('runWhileVisible', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    hidden = false;
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('runs at once and then once every period while visible', () => {
    const fn = vi.fn();
    const stop = runWhileVisible(fn, 1000);
    expect(fn).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(999);
    expect(fn).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(fn).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(3000);
    expect(fn).toHaveBeenCalledTimes(5);
    stop();
  });

  it('waits for visibility when the page is hidden at the start', () => {
    hidden = true;
    const fn = vi.fn();
    const stop = runWhileVisible(fn, 80);
    vi.advanceTimersByTime(10_000);
    expect(fn).not.toHaveBeenCalled();
    setHidden(false);
    expect(fn).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(80);
    expect(fn).toHaveBeenCalledTimes(2);
    stop();
  });

  it('stops while hidden and restarts the period from each return to visibility', () => {
    const fn = vi.fn();
    const stop = runWhileVisible(fn, 1000);
    vi.advanceTimersByTime(600);
    setHidden(true);
    vi.advanceTimersByTime(5000);
    expect(fn).toHaveBeenCalledTimes(1);

    setHidden(false);
    expect(fn).toHaveBeenCalledTimes(2);
    // The period counts from the return, not from the first start.
    vi.advanceTimersByTime(999);
    expect(fn).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(1);
    expect(fn).toHaveBeenCalledTimes(3);

    // A second visibility event while visible does not start a second interval.
    document.dispatchEvent(new Event('visibilitychange'));
    expect(fn).toHaveBeenCalledTimes(4);
    vi.advanceTimersByTime(1000);
    expect(fn).toHaveBeenCalledTimes(5);
    stop();
  });

  it('the stop function ends the calls and ignores later visibility changes', () => {
    const fn = vi.fn();
    const stop = runWhileVisible(fn, 100);
    stop();
    vi.advanceTimersByTime(1000);
    setHidden(true);
    setHidden(false);
    expect(fn).toHaveBeenCalledTimes(1);
  });
});
