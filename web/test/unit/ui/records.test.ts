import { describe, expect, it } from 'vitest';
import { daysInMonth } from '../../../src/engine';
import { createLedgerOrder, firstWeekdayOfMonth, ledgerTotal, makeExtraIncomeItem, pickerLabel, sortLedger } from '../../../src/ui/ledger/ledger';
import { focusAfterDeletion, occurrenceKeys, readPositiveAmount } from '../../../src/ui/shared/record-list';
import { cleanWishName, isWishItem } from '../../../src/store/wish';
import { hoursText, priceText } from '../../../src/ui/wishlist/wishes';

const item = (id: string, date: string, amount: unknown = 1) => ({ id, date, amount: amount as number, note: '' });

describe('a new extra-income record', () => {
  it.each([
    ['a note as typed', '季度奖', '季度奖'],
    ['blanks kept as typed', '   ', '   '],
    ['no note', '', '提成/绩效'],
  ])('takes its id from the clock and %s', (_name, note, stored) => {
    expect(makeExtraIncomeItem(120.5, note, '2025-03-08', 1741392000123)).toEqual({
      id: '1741392000123',
      amount: 120.5,
      note: stored,
      date: '2025-03-08',
    });
  });
});

describe('ledger order and total', () => {
  it('sorts latest date first and keeps the stored order of equal dates', () => {
    const sorted = sortLedger([item('a', '2025-03-08'), item('b', '2025-04-01'), item('c', '2025-03-08'), item('d', '2024-12-31')]);
    expect(sorted.map((r) => r.id)).toEqual(['b', 'a', 'c', 'd']);
  });

  it('keeps the order of a ledger that grows, shrinks or changes as a sort of each list gives it', () => {
    const dates = ['2025-03-08', '2025-04-01', '2025-03-08', '2024-12-31', '2025-04-01', '2026-01-01', '2024-12-31', '2025-03-08'];
    const start = dates.slice(0, 4).map((date, i) => item(String(i), date));
    const more = dates.slice(4).map((date, i) => item(String(i + 4), date));
    // Each step is the next list the screen is given: appends of one and of several records, on
    // every date already held and before and after all of them, then a delete and a replacement.
    const steps = [
      start,
      [...start, more[0]],
      [...start, more[0], more[1], more[2]],
      [...start, more[0], more[1], more[2], more[3]],
      [...start, more[0], more[2], more[3]],
      [...start, more[0], more[2], more[3], item('8', '2023-01-01')],
      [item('9', '2025-03-08'), ...start.slice(1)],
      [],
      [item('10', '2025-03-08')],
    ];
    const order = createLedgerOrder();
    for (const list of steps) {
      expect(order(list).map((r) => r.id)).toEqual(sortLedger(list).map((r) => r.id));
    }
    expect(order(undefined)).toEqual([]);
  });

  it('never changes the order it gave before', () => {
    const order = createLedgerOrder();
    const list = [item('a', '2025-03-08')];
    const first = order(list);
    order([...list, item('b', '2026-01-01')]);
    expect(first.map((r) => r.id)).toEqual(['a']);
  });

  it('totals every month and counts non-numbers as 0', () => {
    expect(ledgerTotal([item('a', '2025-01-01', 1200), item('b', '2025-06-01', 300.5), item('c', '2025-06-01', 'x')])).toBe(1500.5);
    expect(ledgerTotal(undefined)).toBe(0);
  });

  it.each([
    [null, null],
    ['', null],
    [0, null],
    [-5, null],
    [Number.NaN, null],
    ['abc', null],
    [0.01, 0.01],
    ['12.5', 12.5],
  ])('reads the amount %j as %j', (field, expected) => {
    expect(readPositiveAmount(field)).toBe(expected);
  });

  it('gives repeated ids distinct keys', () => {
    expect(occurrenceKeys(['1', '2', '1', '1'])).toEqual(['1', '2', '1#1', '1#2']);
  });
});

describe('date picker arithmetic', () => {
  it.each([
    ['', '选择日期'],
    ['2025-03-08', '2025年03月08日'],
    ['2025-3-8', '2025-3-8'],
  ])('labels %j as %j', (value, label) => {
    expect(pickerLabel(value)).toBe(label);
  });

  it.each([
    [2025, 6, 0, 30],
    [2025, 3, 6, 31],
    [2024, 2, 4, 29],
    [2025, 2, 6, 28],
  ])('%i-%i starts after %i empty cells and has %i days', (year, month, leading, days) => {
    expect(firstWeekdayOfMonth(year, month)).toBe(leading);
    expect(daysInMonth(year, month)).toBe(days);
  });
});

describe('wish texts', () => {
  it.each([
    [1999, 35, '57.1'],
    [2000, 40, '50.0'],
    [0.25, 1, '0.3'],
    [100, 0, '--'],
    [1e9, 1e-12, '1000000000000000000000.0'],
    // Hours too many for a number: a huge price, or a rate barely above 0.
    [Number.MAX_VALUE, 0.5, '--'],
    [1e9, 5e-324, '--'],
    [20, 5e-324, '--'],
  ])('price %d at %d an hour needs %s hours', (price, rate, text) => {
    expect(hoursText(price, rate)).toBe(text);
  });

  it.each<[number, string]>([
    [20, '20'],
    [1999.5, '1999.5'],
    [1e-7, '0.0000001'],
    [1e21, '1000000000000000000000'],
  ])('price %d reads ¥%s', (price, text) => {
    expect(priceText(price)).toBe(text);
  });
});

describe('wish names', () => {
  // Every character Unicode counts as white space, and U+FEFF.
  const SPACES = [
    '\t', '\n', '\v', '\f', '\r', ' ', '\u0085', '\u00a0', '\u1680', '\u2000', '\u2001', '\u2002', '\u2003',
    '\u2004', '\u2005', '\u2006', '\u2007', '\u2008', '\u2009', '\u200a', '\u2028', '\u2029', '\u202f', '\u205f',
    '\u3000', '\ufeff',
  ];

  it.each([
    ['ASCII spaces', '  手机  ', '手机'],
    ['ideographic spaces', '\u3000手机\u3000', '手机'],
    ['next line (U+0085)', '\u0085手机\u0085', '手机'],
    ['no-break spaces', '\u00a0手机\u00a0', '手机'],
    ['paragraph and line separators', '\u2029手机\u2028', '手机'],
    ['a mix of them, tabs and line breaks', '\u0085\u00a0\u3000\u2029\t\r\n手机\n\t\u2029\u3000\u00a0\u0085', '手机'],
    ['the zero-width no-break space', '\ufeff手机\ufeff', '手机'],
    ['every space at both ends', SPACES.join('') + '手机' + SPACES.join(''), '手机'],
  ])('a name framed by %s is stored as its text', (_name, typed, stored) => {
    expect(cleanWishName(typed)).toBe(stored);
  });

  it('keeps the white space inside a name and the characters that are not white space', () => {
    expect(cleanWishName('\u0085新\u3000手机\u0085')).toBe('新\u3000手机');
    // Zero-width space and joiner are format characters, not white space.
    expect(cleanWishName('\u200b手机\u200d')).toBe('\u200b手机\u200d');
  });

  const codePoint = (space: string) => 'U+' + space.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0');
  it.each(SPACES.map((space) => [codePoint(space), space]))('%s alone leaves nothing', (_name, space) => {
    expect(cleanWishName(space.repeat(3))).toBe('');
  });
});

describe('stored wishes', () => {
  it.each<[string, unknown, boolean]>([
    ['a local wish', { id: '1741480000000', name: '耳机', price: 20, done: false }, true],
    ["a wish with the service's id and more members", { id: 7, name: '耳机', price: 0, done: true, clientId: '1' }, true],
    ['null', null, false],
    ['a text', 'text', false],
    ['a number', 5, false],
    ['a list', [{ id: '1', name: 'a', price: 1, done: false }], false],
    ['no name', { id: '1', price: 20, done: false }, false],
    ['an empty id', { id: '', name: 'a', price: 20, done: false }, false],
    ['a null id', { id: null, name: 'a', price: 20, done: false }, false],
    ['a price as text', { id: '1', name: 'a', price: '20', done: false }, false],
    ['a negative price', { id: '1', name: 'a', price: -1, done: false }, false],
    ['done as text', { id: '1', name: 'a', price: 20, done: 'no' }, false],
  ])('%s: %s', (_name, value, isWish) => {
    expect(isWishItem(value)).toBe(isWish);
  });
});

describe('the focus after a deletion', () => {
  it.each([
    { ids: ['a', 'b', 'c'], index: 1, targets: ['delete:c', 'delete:a', 'add'] },
    { ids: ['a', 'b', 'c'], index: 2, targets: ['delete:b', 'add'] },
    { ids: ['a', 'b', 'c'], index: 0, targets: ['delete:b', 'add'] },
    { ids: ['a'], index: 0, targets: ['add'] },
    // Every record of the deleted id goes: its other cards are skipped.
    { ids: ['x', 'a', 'x', 'b'], index: 0, targets: ['delete:a', 'add'] },
    { ids: ['a', 'x', 'x'], index: 1, targets: ['delete:a', 'add'] },
    { ids: ['x', 'x'], index: 1, targets: ['add'] },
  ])('deleting $index of $ids: $targets', ({ ids, index, targets }) => {
    expect(focusAfterDeletion(ids, index)).toEqual(targets);
  });
});
