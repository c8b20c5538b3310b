// Tolerant readers for values that may come from damaged records: the days of the work log and
// their rate snapshots as the engine reads them, and the settings as the validator reads them.

const DECIMAL_TEXT = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/;

/** A JSON number as it is, a text holding a decimal number parsed, JSON null and "" as 0; anything else NaN. */
function readLoose(value: unknown): number {
  if (typeof value === 'number') return value;
  if (value === null) return 0;
  if (typeof value === 'string') {
    if (value === '') return 0;
    return DECIMAL_TEXT.test(value) ? Number(value) : Number.NaN;
  }
  return Number.NaN;
}

/**
 * The value read as a number when that is finite and at least 0, else the fallback.
 * A decimal text counts as its number; JSON null and the empty text count as 0.
 */
export function toNonNegative(value: unknown, fallback = 0): number {
  const n = readLoose(value);
  return Number.isFinite(n) && n >= 0 ? n : fallback;
}

/** The value read as a finite number (sign kept), 0 when it is missing or not numeric. */
export function readNumber(value: unknown): number {
  const n = readLoose(value);
  return Number.isFinite(n) ? n : 0;
}

/** The value when it is a Date; a number of milliseconds as its Date; anything else an invalid Date. */
export function asDate(value: unknown): Date {
  if (value instanceof Date) return value;
  if (typeof value === 'number') return new Date(value);
  return new Date(Number.NaN);
}
