// A wish as the wish list stores it: the one check of a wish record, for the stored list, the
// screen and the list the service gives at a pull.
import { isRecord } from '../engine';

export interface WishItem {
  id: string | number;
  name: string;
  price: number;
  done: boolean;
}

/**
 * True for a value that is a wish: an object with an id (a non-empty text or a finite number), a
 * text name, a finite price of at least 0 and a boolean `done`.
 */
export function isWishItem(value: unknown): value is WishItem {
  if (!isRecord(value)) return false;
  const { id, name, price, done } = value;
  return (
    ((typeof id === 'string' && id !== '') || (typeof id === 'number' && Number.isFinite(id))) &&
    typeof name === 'string' &&
    typeof price === 'number' &&
    Number.isFinite(price) &&
    price >= 0 &&
    typeof done === 'boolean'
  );
}
