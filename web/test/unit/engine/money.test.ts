import { describe, expect, it } from 'vitest';
import { formatMoney } from '../../../src/engine/money';

describe('formatMoney', () => {
  it.each<[number, string]>([
    [0, '0.00'],
    [-0, '0.00'],
    [999, '999.00'],
    [1000, '1,000.00'],
    [1234567.891, '1,234,567.89'],
    [100000, '100,000.00'],
    [0.1, '0.10'],
    [-1234.5, '-1,234.50'],
    [-999999.999, '-1,000,000.00'],
    [459.7701149425287, '459.77'],
    [632.183908045977, '632.18'],
    [1e9, '1,000,000,000.00'],
    [1e21, '1,000,000,000,000,000,000,000.00'],
    [Number.MAX_SAFE_INTEGER, '9,007,199,254,740,991.00'],
  ])('%d gives %s', (value, text) => {
    expect(formatMoney(value)).toBe(text);
  });

  it.each<[number, string]>([
    // Exactly representable halves go away from zero.
    [0.125, '0.13'],
    [0.375, '0.38'],
    [-0.125, '-0.13'],
    [2.5e-3 * 2, '0.01'], // 0.005 is a little above the half in binary
    // Decimal halves that the double holds slightly below the half go down, slightly above go up.
    [1.005, '1.00'],
    [1.015, '1.01'],
    [1.025, '1.02'],
    [8.345, '8.35'],
    [1.045, '1.04'],
    [-1.005, '-1.00'],
    [1234.565, '1,234.57'],
    [0.004999999999999999, '0.00'],
  ])('rounds %d from its exact value to %s', (value, text) => {
    expect(formatMoney(value)).toBe(text);
  });

  it('writes no minus sign on a value that rounds to zero, and survives non-numbers', () => {
    expect(formatMoney(-0.001)).toBe('0.00');
    expect(formatMoney(5e-324)).toBe('0.00');
    expect(formatMoney(Number.NaN)).toBe('0.00');
    expect(formatMoney(Number.POSITIVE_INFINITY)).toBe('0.00');
    expect(formatMoney('12' as unknown as number)).toBe('0.00');
  });
});
