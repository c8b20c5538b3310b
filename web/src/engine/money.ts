// Money as text: two decimals, rounded from the double's exact value, thousands separated by ",".

const scratch = new DataView(new ArrayBuffer(8));

/** Cents of a finite non-negative double, rounded half away from zero from its exact binary value. */
function exactCents(value: number): bigint {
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
  // value = mantissa × 2^exponent, so cents = mantissa × 100 × 2^exponent.
  const scaled = mantissa * 100n;
  if (exponent >= 0) return scaled << BigInt(exponent);
  const shift = BigInt(-exponent);
  const whole = scaled >> shift;
  const remainder = scaled - (whole << shift);
  return remainder >= 1n << (shift - 1n) ? whole + 1n : whole;
}

/** Yuan as text: "1,234,567.89". No currency sign; a value that is not a finite number reads as "0.00". */
export function formatMoney(value: number): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '0.00';
  const cents = exactCents(Math.abs(value));
  const integer = (cents / 100n).toString().replace(/\B(?=(\d{3})+$)/g, ',');
  const decimals = (cents % 100n).toString().padStart(2, '0');
  const sign = value < 0 && cents > 0n ? '-' : '';
  return `${sign}${integer}.${decimals}`;
}
