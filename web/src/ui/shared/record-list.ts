// Helpers of the record lists that the ledger and the wish list share: the add form's amount
// field, the keys of a list whose ids may repeat, and where the focus goes after a deletion.
import type { FocusTarget } from './focus';

/** A positive amount from the form's field, or null when it is missing, not a number, 0 or less. */
export function readPositiveAmount(field: unknown): number | null {
  if (field === null || field === undefined || field === '') return null;
  const value = typeof field === 'number' ? field : Number.parseFloat(String(field));
  return Number.isNaN(value) || value <= 0 ? null : value;
}

/** Keys for a keyed list whose ids may repeat: the id, plus the occurrence number after the first. */
export function occurrenceKeys(ids: readonly string[]): string[] {
  const seen = new Map<string, number>();
  return ids.map((id) => {
    const earlier = seen.get(id) ?? 0;
    seen.set(id, earlier + 1);
    return earlier === 0 ? id : `${id}#${earlier}`;
  });
}

/** The focus name of a record's delete button. */
export function deleteFocusName(id: string | number): string {
  return `delete:${String(id)}`;
}

/**
 * Where the focus goes once the record shown at `index` of the list (ids in the order shown) is
 * deleted with every record of its id: the delete button of the next record that stays, else of
 * the nearest one before it, else the add button of the emptied list.
 */
export function focusAfterDeletion(ids: readonly string[], index: number): FocusTarget[] {
  const gone = ids[index];
  const next = ids.slice(index + 1).find((id) => id !== gone);
  const previous = ids.slice(0, index).reverse().find((id) => id !== gone);
  return [next, previous].filter((id) => id !== undefined).map(deleteFocusName).concat('add');
}
