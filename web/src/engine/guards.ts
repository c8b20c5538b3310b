// Type guards for values read from storage or the service: one of each, for every layer.

/** True for a plain JSON object: not null, not a list. */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The value when it is a plain object, else an empty object. */
export function asRecord(value: unknown): Record<string, unknown> {
  return isRecord(value) ? value : {};
}

/** True when the object holds the member itself (not through its prototype). */
export function hasOwn(record: object, name: PropertyKey): boolean {
  return Object.prototype.hasOwnProperty.call(record, name);
}
