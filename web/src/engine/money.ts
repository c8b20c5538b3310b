// Numbers as text: a fixed count of decimals rounded from the double's exact value, money with
// thousands separated by ",", and the shortest decimal text of a number without an exponent.

const scratch = new DataView(new ArrayBuffer(8));

/**
 * A finite non-negative double times 10^decimals, rounded half away from zero from its exact
 * binary value.
 */
function exactScaled(value: number, decimals: number): bigint {
  scratch.setFloat64(0, value);
  const bits = scratch.getBigUint64(0);
  const biased = Number((bits >> 52n) & 0x7ffn);
  let mantissa = bits & 0xfffffffffffffn;
  let exponent: number;
  if (biased === 0) {
    exponent = -1074;
  } else {
    mantissa |= 1n << 52n;
    exponent = biased - 1075;
  }
  // value = mantissa × 2^exponent, so the scaled value is mantissa × 10^decimals × 2^exponent.
  const scaled = mantissa * 10n ** BigInt(decimals);
  if (exponent >= 0) return scaled << BigInt(exponent);
  const shift = BigInt(-exponent);
  const whole = scaled >> shift;
  const remainder = scaled - (whole << shift);
  return remainder >= 1n << (shift - 1n) ? whole + 1n : whole;
}

/** A count of decimals as a whole number from 0 to 20; 0 for a value that is not a finite number. */
export function wholeDecimals(decimals: number): number {
  return Number.isFinite(decimals) ? Math.min(20, Math.max(0, Math.trunc(decimals))) : 0;
}

function fixedParts(value: number, decimals: number): { sign: string; integer: string; fraction: string } {
  const d = wholeDecimals(decimals);
  const v = typeof value === 'number' && Number.isFinite(value) ? value : 0;
  const scaled = exactScaled(Math.abs(v), d);
  const unit = 10n ** BigInt(d);
  return {
    sign: v < 0 && scaled > 0n ? '-' : '',
    integer: (scaled / unit).toString(),
    fraction: d > 0 ? (scaled % unit).toString().padStart(d, '0') : '',
  };
}

/**
 * The number with exactly `decimals` places (0 to 20), rounded from its exact value, a value
 * exactly halfway going away from zero; all digits written out, never an exponent. A value that
 * is not a finite number reads as 0, and a result of zero has no minus sign.
 */
export function formatFixed(value: number, decimals: number): string {
  const { sign, integer, fraction } = fixedParts(value, decimals);
  return fraction === '' ? `${sign}${integer}` : `${sign}${integer}.${fraction}`;
}

/** Yuan as text: "1,234,567.89". No currency sign; a value that is not a finite number reads as "0.00". */
export function formatMoney(value: number): string {
  const { sign, integer, fraction } = fixedParts(value, 2);
  return `${sign}${integer.replace(/\B(?=(\d{3})+$)/g, ',')}.${fraction}`;
}

const EXPONENT_FORM = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/;

/**
 * The shortest decimal text that reads back as the same number (3, 1.5, 0.0000001), with every
 * digit written out instead of an exponent; "0" for a value that is not a finite number.
 */
export function formatPlain(value: unknown): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '0';
  const text = String(value);
  const match = EXPONENT_FORM.exec(text);
  if (!match) return text;
  const [, sign, lead, rest = '', exp] = match;
  const digits = lead + rest;
  const point = 1 + Number(exp);
  if (point <= 0) return `${sign}0.${'0'.repeat(-point)}${digits}`;
  if (point >= digits.length) return `${sign}${digits}${'0'.repeat(point - digits.length)}`;
  return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`;
}
