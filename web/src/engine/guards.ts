// Type guards for values read from storage or the service: one of each, for every layer.

/** True for a plain JSON object: not null, not a list. */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The value when it is a plain object, else an empty object. */
/**
 * True for an id of a record the service keeps (an account, a wish) or a wish's local id: a finite
 * number, or text that is not empty.
 */
export function isId(value: unknown): value is number | string {
  return (typeof value === 'number' && Number.isFinite(value)) || (typeof value === 'string' && value !== '');
}

export function asRecord(value: unknown): Record<string, unknown> {
  return isRecord(value) ? value : {};
}

/** True when the object holds the member itself (not through its prototype). */
export function hasOwn(record: object, name: PropertyKey): boolean {
  return Object.prototype.hasOwnProperty.call(record, name);
}

/**
 * Most levels of lists and objects one record read from storage or the service may nest (an
 * extra-income record, a day, a wish, the slacking state, a member of settings from outside the
 * device): a record nests a few levels, and anything nested deeper than this is damaged, as a value
 * of the wrong kind is. It stays far below what the engines' own recursion takes (JSON.stringify
 * runs out of stack at about 4,000 levels in V8), so what passes can be written and sent natively.
 */
export const MAX_RECORD_DEPTH = 1000;

/**
 * True when the value nests at most `levels` levels of lists and objects: a text, number, boolean
 * or null nests none, [] and {} one, [[]] two. A walk with a list of its own, never recursion, so
 * that a value of any depth is judged without running out of stack.
 */
export function nestsWithin(value: unknown, levels: number = MAX_RECORD_DEPTH): boolean {
  if (value === null || typeof value !== 'object') return true;
  if (levels < 1) return false;
  // The lists and objects still to look into, each with its own depth; most records hold none.
  const pending: object[] = [];
  const depths: number[] = [];
  let container: object = value;
  let depth = 1;
  for (;;) {
    const members: unknown[] = Array.isArray(container) ? container : Object.values(container);
    for (const member of members) {
      if (member === null || typeof member !== 'object') continue;
      if (depth >= levels) return false;
      pending.push(member);
      depths.push(depth + 1);
    }
    if (pending.length === 0) return true;
    container = pending.pop() as object;
    depth = depths.pop() as number;
  }
}
