// The texts a wish shows.
import { formatFixed, formatPlain } from '../../engine';

/**
 * Hours of work a price costs at an hourly rate, one decimal; "--" without a rate, and when the
 * hours are too many for a number to hold (a huge price at a tiny rate).
 */
export function hoursText(price: number, hourlyRate: number): string {
  if (!(hourlyRate > 0)) return '--';
  const hours = Number(price) / hourlyRate;
  return Number.isFinite(hours) ? formatFixed(hours, 1) : '--';
}

/** A price as shown on its wish: the shortest decimal text of the number (20, 1999.5). */
export function priceText(price: number): string {
  return formatPlain(price);
}
