import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import { jsonText, keepTurnText as jsonTextKeep } from '../../../src/store/json-text';
import { DEEP_CASES, deepText, deepValue } from '../../deep-values';

class Point {
  constructor(
    public x: number,
    public y: number,
  ) {}
}

describe('jsonText', () => {
  it('writes what JSON.stringify writes, compact and indented, for any JSON value', () => {
    fc.assert(
      fc.property(fc.jsonValue(), fc.constantFrom(0, 2), (value, spaces) => {
        expect(jsonText(value, spaces)).toBe(JSON.stringify(value, null, spaces));
      }),
      { numRuns: 300 },
    );
  });

  it.each<[string, unknown]>([
    ['members JSON leaves out', { a: undefined, f: () => 1, s: Symbol('s'), kept: 1 }],
    ['array holes and left-out items', [1, undefined, () => 1, Symbol('s'), , 2]],
    ['non-finite numbers and minus zero', { nan: NaN, inf: -Infinity, zero: -0, list: [NaN, -0] }],
    ['empty containers and an object whose members are all left out', { a: [], b: {}, c: { u: undefined } }],
    ['a member named __proto__ and texts to escape', JSON.parse('{"__proto__": {"p": "\\u2028\\"\\n"}, "中": "文"}')],
    ['dates and toJSON with its key', { at: new Date(Date.UTC(2025, 2, 1)), t: { toJSON: (key: string) => `key ${key}` } }],
    ['boxed primitives and class instances', [Object(1), Object('s'), Object(false), new Point(1, 2), new Map([[1, 2]])]],
    ['a top-level undefined, function and text', undefined],
    ['a function', () => 1],
    ['a text', 'text'],
  ])('matches JSON.stringify for %s', (_name, value) => {
    for (const spaces of [0, 2]) expect(jsonText(value, spaces)).toBe(JSON.stringify(value, null, spaces));
  });

  it.each(DEEP_CASES)('writes %s, which JSON.stringify cannot, as JSON.parse read it', (_name, shape, levels) => {
    const value = deepValue(shape, levels);
    expect(() => JSON.stringify(value)).toThrow(RangeError);
    expect(jsonText(value)).toBe(deepText(shape, levels));
    // Indented, the members of the first 1024 levels have lines of their own, and so do their
    // closing brackets; the rest follows on the line of the 1024th level's member.
    const indented = jsonText({ deep: value }, 2) as string;
    const lines = indented.split('\n');
    expect(lines).toHaveLength(1 + 2 * 1024);
    expect(Math.max(...lines.map((line) => line.length - line.trimStart().length))).toBe(2 * 1024);
    expect(jsonText(JSON.parse(indented))).toBe(`{"deep":${deepText(shape, levels)}}`);
  });

  it('refuses a cycle and a bigint with JSON’s TypeError, at any depth', () => {
    const cycle: Record<string, unknown> = {};
    let inner = cycle;
    for (let i = 0; i < 20_000; i++) inner = (inner.a = {}) as Record<string, unknown>;
    inner.a = cycle;
    expect(() => jsonText(cycle)).toThrow(TypeError);
    expect(() => jsonText({ n: 1n })).toThrow(TypeError);
    const deepBigint = JSON.parse(deepText('lists', 20_000)) as unknown[];
    let last = deepBigint;
    while (last.length > 0) last = last[0] as unknown[];
    last.push(1n);
    expect(() => jsonText(deepBigint)).toThrow(TypeError);
  });
});

describe('texts kept for the turn', () => {
  const settings = { monthlySalary: 9000, extraIncome: [{ id: '1', amount: 5, note: '提成', date: '2025-03-08' }] };

  it.each<[string, (held: object) => unknown]>([
    ['the value itself', (held) => held],
    ['a member of a list', (held) => [1, held, null]],
    ['inside an outbox entry', (held) => [{ key: 'settings', revision: 5, payload: { settings: held, baseRevision: 'r1' } }]],
    ['inside a request body, beside members JSON leaves out', (held) => ({ settings: held, skipped: undefined, modifiedAt: 7 })],
  ])('are taken where a value holds the kept one: %s', async (_name, holding) => {
    const held = { ...settings };
    const value = holding(held);
    const expected = JSON.stringify(value);
    // A marker in place of the real text shows that the kept text is the one written.
    jsonTextKeep(held, '"KEPT"');
    expect(jsonText(value)).toBe(expected.replace(JSON.stringify(held), '"KEPT"'));
    // Indented texts (the export) never take it.
    expect(jsonText(value, 2)).toBe(JSON.stringify(value, null, 2));
    // Once the turn is over, the value is written afresh.
    await Promise.resolve();
    expect(jsonText(value)).toBe(expected);
  });

  it('are not taken below the levels looked at, nor for a value not kept, and change nothing else', () => {
    const held = { ...settings };
    jsonTextKeep(held, '"KEPT"');
    const deep = { a: { b: { c: { d: held } } } };
    expect(jsonText(deep)).toBe(JSON.stringify(deep));
    // While a text is kept, every value is still written as JSON writes it.
    fc.assert(
      fc.property(fc.jsonValue(), (value) => {
        expect(jsonText([value, { value }])).toBe(JSON.stringify([value, { value }]));
      }),
      { numRuns: 100 },
    );
    expect(jsonText({ at: new Date(Date.UTC(2025, 2, 1)), n: Object(1), list: [undefined] })).toBe(
      JSON.stringify({ at: new Date(Date.UTC(2025, 2, 1)), n: Object(1), list: [undefined] }),
    );
    const cycle: Record<string, unknown> = {};
    cycle.self = cycle;
    expect(() => jsonText(cycle)).toThrow(TypeError);
  });
});
