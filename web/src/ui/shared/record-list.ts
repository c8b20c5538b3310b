// Helpers of the record lists that the ledger and the wish list share: the add form's amount
// field and the keys of a list whose ids may repeat.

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
