// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import Odometer from '../../../../src/ui/clock/Odometer.svelte';
import '../no-layout';

interface Props {
  value: number;
  decimals?: number;
  mode?: 'money' | 'time';
}

let component: Record<string, unknown> | null = null;

/** Mounts the figure with live props; `props` can be changed afterwards. */
function show(initial: Props): { props: Props; row: HTMLElement; label: HTMLElement } {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const props = $state<Props>({ ...initial });
  component = mount(Odometer, { target: host, props });
  flushSync();
  return {
    props,
    row: host.querySelector('.odometer') as HTMLElement,
    label: host.querySelector('.sr-only') as HTMLElement,
  };
}

/** The row as text: each digit cell read from its strip's transform (a tenth of the strip a digit). */
function shown(row: HTMLElement): string {
  return Array.from(row.children)
    .map((cell) => {
      if (!cell.classList.contains('odo-digit-wrap')) return cell.textContent;
      const col = cell.firstElementChild as HTMLElement;
      const m = /^translateY\(-(\d+)%\)$/.exec(col.style.transform);
      const tenths = m ? Number(m[1]) : NaN;
      return tenths % 10 === 0 && tenths <= 90 ? String(tenths / 10) : '?';
    })
    .join('');
}

afterEach(() => {
  if (component) unmount(component);
  component = null;
  document.body.innerHTML = '';
});

describe('Odometer', () => {
  it.each([
    { props: { value: 0, decimals: 3 }, row: '0.000', label: '0.000' },
    { props: { value: 1234567.891, decimals: 3 }, row: '1,234,567.891', label: '1234567.891' },
    { props: { value: 0.0625, decimals: 3 }, row: '0.063', label: '0.063' },
    { props: { value: 3725, mode: 'time' as const }, row: '01:02:05', label: '1小时2分5秒' },
    { props: { value: -5, mode: 'time' as const }, row: '00:00:00', label: '0小时0分0秒' },
    { props: { value: 360000, mode: 'time' as const }, row: '100:00:00', label: '100小时0分0秒' },
    // Figures too large for toFixed's digits keep every digit.
    { props: { value: 1e21, decimals: 3 }, row: '1,000,000,000,000,000,000,000.000', label: '1000000000000000000000.000' },
    { props: { value: 2 ** 75, decimals: 1 }, row: '37,778,931,862,957,161,709,568.0', label: '37778931862957161709568.0' },
    { props: { value: Number.POSITIVE_INFINITY, decimals: 3 }, row: '0.000', label: '0.000' },
    { props: { value: Number.NaN, mode: 'time' as const }, row: '00:00:00', label: '0小时0分0秒' },
  ])('shows $row for $props.value', ({ props, row, label }) => {
    const view = show(props);
    expect(shown(view.row)).toBe(row);
    expect(view.label.textContent).toBe(label);
    expect(view.row.getAttribute('aria-hidden')).toBe('true');
  });

  it('builds the markup of each kind of cell', () => {
    const { row } = show({ value: 1234.5, decimals: 1 });
    expect(Array.from(row.children).map((c) => c.className)).toEqual([
      'odo-digit-wrap',
      'odo-comma',
      'odo-digit-wrap',
      'odo-digit-wrap',
      'odo-digit-wrap',
      'odo-dot',
      'odo-digit-wrap frac',
    ]);
    const strip = row.children[0].firstElementChild as HTMLElement;
    expect(strip.className).toBe('odo-digit-col');
    expect(Array.from(strip.children).map((d) => `${d.className}:${d.textContent}`)).toEqual(
      Array.from({ length: 10 }, (_, i) => `odo-digit:${i}`),
    );
    const { row: time } = show({ value: 61, mode: 'time' });
    expect(time.children[2].className).toBe('odo-colon');
  });

  it('keeps strips by position when 9.999 grows to 10.000', () => {
    const { props, row } = show({ value: 9.999, decimals: 3 });
    const before = Array.from(row.children);
    props.value = 10;
    flushSync();
    const after = Array.from(row.children);
    expect(shown(row)).toBe('10.000');
    expect(after).toHaveLength(6);
    // Positions 1, 4 and 5 keep their strips and roll; 2 and 3 change kind and are rebuilt.
    expect(after[0]).toBe(before[0]);
    expect(after[3]).toBe(before[3]);
    expect(after[4]).toBe(before[4]);
    expect(after[1]).not.toBe(before[1]);
    expect(after[2]).not.toBe(before[2]);
    expect(after[1].className).toBe('odo-digit-wrap');
    expect(after[2].className).toBe('odo-dot');
    expect(before.includes(after[5])).toBe(false);
  });

  it('touches only the strip whose digit changed', async () => {
    const { props, row } = show({ value: 12.341, decimals: 3 });
    const records: MutationRecord[] = [];
    const observer = new MutationObserver((list) => records.push(...list));
    observer.observe(row, { subtree: true, childList: true, attributes: true, characterData: true });
    props.value = 12.342;
    flushSync();
    await Promise.resolve();
    observer.disconnect();
    expect(records).toHaveLength(1);
    expect(records[0].type).toBe('attributes');
    expect(records[0].attributeName).toBe('style');
    expect((records[0].target as HTMLElement).style.transform).toBe('translateY(-20%)');
    expect(records[0].target).toBe(row.children[5].firstElementChild);
  });

  it('switches only the class when a kept digit loses its fraction mark', () => {
    const { props, row } = show({ value: 0.55, decimals: 2 });
    const before = Array.from(row.children);
    expect(before[2].className).toBe('odo-digit-wrap frac');
    props.decimals = 0;
    props.value = 1234;
    flushSync();
    expect(shown(row)).toBe('1,234.');
    expect(row.children[2]).toBe(before[2]);
    expect(row.children[2].className).toBe('odo-digit-wrap');
    expect(row.children[1]).not.toBe(before[1]);
  });

  it('writes the label at most once a second while the figure rises every 80 ms', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance', 'Date'] });
    try {
      const { props, row, label } = show({ value: 1, decimals: 3 });
      const observer = new MutationObserver(() => undefined);
      observer.observe(label, { subtree: true, childList: true, characterData: true });
      const seen: string[] = [];
      // Two seconds of ticks, each raising the figure by 0.001.
      for (let i = 1; i <= 25; i++) {
        props.value = 1 + i / 1000;
        flushSync();
        if (i === 1) seen.push(label.textContent ?? '');
        expect(shown(row)).toBe((1 + i / 1000).toFixed(3));
        vi.advanceTimersByTime(80);
      }
      const writes = observer.takeRecords().length;
      // The first change after a quiet second is heard at once; then once a second.
      expect(seen).toEqual(['1.001']);
      expect(writes).toBeGreaterThanOrEqual(2);
      expect(writes).toBeLessThanOrEqual(3);
      // The last value is heard within a second of the last tick, and nothing is written after.
      vi.advanceTimersByTime(1000);
      flushSync();
      expect(label.textContent).toBe('1.025');
      vi.advanceTimersByTime(5000);
      flushSync();
      expect(observer.takeRecords().length).toBeLessThanOrEqual(1);
      expect(label.textContent).toBe('1.025');
      observer.disconnect();
    } finally {
      vi.useRealTimers();
    }
  });

  it('removes positions past the new end', () => {
    const { props, row } = show({ value: 3725, mode: 'time' });
    props.value = 360000;
    flushSync();
    expect(shown(row)).toBe('100:00:00');
    props.value = 59;
    flushSync();
    expect(shown(row)).toBe('00:00:59');
    expect(row.children).toHaveLength(8);
  });
});
