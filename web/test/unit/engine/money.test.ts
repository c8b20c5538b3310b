import { describe, expect, it } from 'vitest';
import { formatFixed, formatMoney, formatPlain } from '../../../src/engine/money';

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

describe('formatFixed', () => {
  it.each<[number, number, string]>([
    [0, 2, '0.00'],
    [43.1, 2, '43.10'],
    [0.9578544061302682, 4, '0.9579'],
    [0.125, 2, '0.13'],
    [-0.125, 2, '-0.13'],
    [1.005, 2, '1.00'],
    [2.5, 0, '3'],
    [-2.5, 0, '-3'],
    [57.14285714285714, 1, '57.1'],
    [1e20, 1, '100000000000000000000.0'],
    // From here on toFixed writes an exponent; every digit is written out instead.
    [1e21, 1, '1000000000000000000000.0'],
    [2.4e24, 0, '2400000000000000067108864'],
    [Number.MAX_VALUE, 0, (2n ** 1024n - 2n ** 971n).toString()],
    [5e-324, 3, '0.000'],
    [-0.001, 2, '0.00'],
  ])('%d with %i decimals gives %s', (value, decimals, text) => {
    expect(formatFixed(value, decimals)).toBe(text);
  });

  it('writes what toFixed writes wherever toFixed writes no exponent', () => {
    const values = [0.5, 1.5, 2.675, 1234.5678, 99.995, 0.045, 1e-7, 123456789.987654321, 9.999999e20, 7.5 / 60];
    for (const value of values) {
      for (const decimals of [0, 1, 2, 3, 4]) expect(formatFixed(value, decimals)).toBe(value.toFixed(decimals));
    }
  });

  it.each([Number.NaN, Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY, '12' as unknown as number, undefined as unknown as number])(
    'reads %s as 0',
    (value) => {
      expect(formatFixed(value, 2)).toBe('0.00');
    },
  );
});

describe('formatPlain', () => {
  it.each<[unknown, string]>([
    [3, '3'],
    [1.5, '1.5'],
    [37.5, '37.5'],
    [0, '0'],
    [-2.25, '-2.25'],
    [1e-7, '0.0000001'],
    [1.25e-7, '0.000000125'],
    [-3e-9, '-0.000000003'],
    [1e21, '1000000000000000000000'],
    [1.5e22, '15000000000000000000000'],
    [Number.MAX_VALUE, '17976931348623157' + '0'.repeat(292)],
    [5e-324, '0.' + '0'.repeat(323) + '5'],
    [Number.NaN, '0'],
    [Number.POSITIVE_INFINITY, '0'],
    [null, '0'],
    [undefined, '0'],
    ['7', '0'],
  ])('%s gives %s', (value, text) => {
    expect(formatPlain(value)).toBe(text);
  });

  it('reads back as the same number', () => {
    for (const value of [1e-7, 1.25e-7, 1e21, 1.5e22, Number.MAX_VALUE, 5e-324, 123.456]) {
      expect(Number(formatPlain(value))).toBe(value);
    }
  });
});
