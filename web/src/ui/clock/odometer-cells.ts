// Cells of the rolling figure and the DOM work that keeps them on screen.
//
// A row is a list of glyph cells. Digit cells are a clipped strip of the ten digits moved up by
// as many cells as the digit; the row is patched position by position so that a tick of the
// figure only changes the transform of the strips whose digit changed.

import { formatFixed, wholeDecimals } from '../../engine';

export type OdometerMode = 'money' | 'time';

export type OdometerCell =
  | { type: 'digit'; digit: number; frac?: boolean }
  | { type: 'comma'; text: ',' }
  | { type: 'dot'; text: '.' }
  | { type: 'colon'; text: ':' };

function finite(value: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/**
 * The value with exactly `decimals` places, rounded from the exact value of the double, a value
 * exactly halfway taking the larger magnitude; every digit written out, however large.
 */
export function moneyText(value: number, decimals: number): string {
  const magnitude = Math.abs(finite(value));
  const places = wholeDecimals(decimals);
  // Below 1e21 toFixed rounds the same way and writes no exponent; it is the cheap path of the tick.
  return magnitude < 1e21 ? magnitude.toFixed(places) : formatFixed(magnitude, places);
}

/** Groups an integer text with "," every three digits from the right (1234567 → 1,234,567). */
export function groupDigits(integer: string): string {
  let out = '';
  for (let i = 0; i < integer.length; i++) {
    out += integer[i];
    const remaining = integer.length - i;
    if (remaining > 1 && remaining % 3 === 1) out += ',';
  }
  return out;
}

export function moneyCells(value: number, decimals: number): OdometerCell[] {
  const [integer, fraction = ''] = moneyText(value, decimals).split('.');
  const cells: OdometerCell[] = [];
  for (const ch of groupDigits(integer)) {
    cells.push(ch === ',' ? { type: 'comma', text: ',' } : { type: 'digit', digit: Number(ch), frac: false });
  }
  cells.push({ type: 'dot', text: '.' });
  for (const ch of fraction) cells.push({ type: 'digit', digit: Number(ch), frac: true });
  return cells;
}

interface Hms {
  h: number;
  m: number;
  s: number;
}

function splitSeconds(value: number): Hms {
  const t = Math.max(0, Math.floor(finite(value)));
  return { h: Math.floor(t / 3600), m: Math.floor((t % 3600) / 60), s: t % 60 };
}

const two = (n: number): string => (n < 10 ? '0' : '') + String(n);

export function timeCells(value: number): OdometerCell[] {
  const { h, m, s } = splitSeconds(value);
  const cells: OdometerCell[] = [];
  for (const ch of `${two(h)}:${two(m)}:${two(s)}`) {
    cells.push(ch === ':' ? { type: 'colon', text: ':' } : { type: 'digit', digit: Number(ch) });
  }
  return cells;
}

export function buildCells(value: number, decimals: number, mode: OdometerMode): OdometerCell[] {
  return mode === 'time' ? timeCells(value) : moneyCells(value, decimals);
}

/** What a screen reader hears: 1234.567, or 1小时2分5秒. */
export function accessibleText(value: number, decimals: number, mode: OdometerMode): string {
  if (mode === 'time') {
    const { h, m, s } = splitSeconds(value);
    return `${h}小时${m}分${s}秒`;
  }
  return moneyText(value, decimals);
}

/** One cell as it stands in the document. */
export interface MountedCell {
  type: OdometerCell['type'];
  digit: number;
  frac: boolean;
  el: HTMLElement;
  /** The digit strip (digit cells only). */
  col: HTMLElement | null;
}

const SEPARATOR_CLASS = { comma: 'odo-comma', dot: 'odo-dot', colon: 'odo-colon' } as const;

/**
 * The strip moved up by `digit` of its ten cells. A tenth of the strip is one cell exactly as it
 * is laid out: an em is not, when the font size is not a whole number of layout units (a 20.4 px
 * fraction, 1.17647rem of a 17 px root), and N em then stops a little beside the Nth cell.
 */
function stripTransform(digit: number): string {
  return `translateY(-${digit * 10}%)`;
}

function mountCell(doc: Document, cell: OdometerCell): MountedCell {
  if (cell.type !== 'digit') {
    const el = doc.createElement('span');
    el.className = SEPARATOR_CLASS[cell.type];
    el.textContent = cell.text;
    return { type: cell.type, digit: 0, frac: false, el, col: null };
  }
  const frac = cell.frac === true;
  const wrap = doc.createElement('span');
  wrap.className = frac ? 'odo-digit-wrap frac' : 'odo-digit-wrap';
  const col = doc.createElement('span');
  col.className = 'odo-digit-col';
  col.style.transform = stripTransform(cell.digit);
  for (let d = 0; d < 10; d++) {
    const digit = doc.createElement('span');
    digit.className = 'odo-digit';
    digit.textContent = String(d);
    col.appendChild(digit);
  }
  wrap.appendChild(col);
  return { type: 'digit', digit: cell.digit, frac, el: wrap, col };
}

/**
 * Brings the row in `container` from `mounted` to `next`, matching cells by position: a digit
 * that stays a digit keeps its strip (only its transform, or its "frac" class, is written), a
 * position whose kind changes or that is new is built afresh, positions past the end go.
 * Returns the new list of mounted cells.
 */
export function patchCells(container: HTMLElement, mounted: MountedCell[], next: OdometerCell[]): MountedCell[] {
  const doc = container.ownerDocument;
  const out: MountedCell[] = [];
  for (let i = 0; i < next.length; i++) {
    const cell = next[i];
    const old = mounted[i];
    if (old && old.type === cell.type) {
      if (cell.type === 'digit' && old.col) {
        if (old.digit !== cell.digit) {
          old.col.style.transform = stripTransform(cell.digit);
          old.digit = cell.digit;
        }
        const frac = cell.frac === true;
        if (old.frac !== frac) {
          old.el.classList.toggle('frac', frac);
          old.frac = frac;
        }
      }
      out.push(old);
      continue;
    }
    const fresh = mountCell(doc, cell);
    if (old) old.el.replaceWith(fresh.el);
    else container.appendChild(fresh.el);
    out.push(fresh);
  }
  for (let i = next.length; i < mounted.length; i++) mounted[i].el.remove();
  return out;
}
