import { describe, expect, it } from 'vitest';
import { jsonCopy } from '../../../src/store/json-copy';
import { jsonText } from '../../../src/store/json-text';
import { DEEP_CASES, deepText, deepValue } from '../../deep-values';

const viaText = (value: unknown): unknown => JSON.parse(JSON.stringify(value)) as unknown;

class Point {
  constructor(
    public x: number,
    public y: number,
  ) {}
}

describe('jsonCopy', () => {
  it.each<[string, unknown]>([
    ['a plain record', { id: '1', amount: 50, note: '提成', date: '2025-03-01', done: false, nothing: null }],
    ['members JSON leaves out', { a: undefined, f: () => 1, s: Symbol('s'), kept: 1 }],
    ['array holes and left-out items', [1, undefined, () => 1, Symbol('s'), , 2]],
    ['non-finite numbers and minus zero', { nan: NaN, inf: Infinity, neg: -Infinity, zero: -0, list: [NaN, -0] }],
    ['nesting', { extraIncome: [{ id: '1', tags: [{ t: 'x', u: undefined }] }], restDates: ['2025-03-01'] }],
    ['a member named __proto__', JSON.parse('{"__proto__": {"polluted": true}, "a": 1}')],
    ['a record without prototype', Object.assign(Object.create(null) as object, { a: 1 })],
    ['a date', { at: new Date(Date.UTC(2025, 2, 1)) }],
    ['a class instance', { p: new Point(1, 2) }],
    ['a text', 'text'],
    ['a number', 12.5],
    ['null', null],
  ])('gives what a JSON text round trip gives for %s', (_name, value) => {
    const copy = jsonCopy(value);
    expect(copy).toStrictEqual(viaText(value));
    expect(JSON.stringify(copy)).toBe(JSON.stringify(value));
  });

  it('shares nothing with the original', () => {
    const original = { extraIncome: [{ id: '1', amount: 5 }], restDates: ['2025-03-01'] };
    const copy = jsonCopy(original);
    copy.extraIncome[0].amount = 6;
    copy.restDates.push('2025-03-02');
    expect(original).toEqual({ extraIncome: [{ id: '1', amount: 5 }], restDates: ['2025-03-01'] });
  });

  it('refuses a bigint as JSON does', () => {
    expect(() => jsonCopy({ n: 1n })).toThrow(TypeError);
    expect(() => jsonCopy(1n)).toThrow(TypeError);
  });

  it.each(DEEP_CASES)('copies %s, as a text round trip would', (_name, shape, levels) => {
    const original = deepValue(shape, levels);
    const copy = jsonCopy({ kept: 1, deep: original });
    // Compared by identity only: the matchers' own walk of such a value would run out of stack.
    expect(copy.deep === original).toBe(false);
    expect(jsonText(copy)).toBe(`{"kept":1,"deep":${deepText(shape, levels)}}`);
  });

  it('copies the levels past the walked ones through JSON too: left-out members, a date, a cycle refused', () => {
    const value = deepValue('lists', 5_000) as unknown[];
    let last = value;
    while (last.length > 0) last = last[0] as unknown[];
    last.push({ at: new Date(Date.UTC(2025, 2, 1)), gone: undefined, nan: NaN }, undefined);
    expect(jsonText(jsonCopy(value))).toBe(jsonText(value));
    last.push(value);
    expect(() => jsonCopy(value)).toThrow(TypeError);
  });
});
