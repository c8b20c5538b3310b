// A deep copy of a value as a JSON text of it would read back, without writing the text: the
// settings with 10,000 extra-income records are 0.8 MB of JSON, and a text round trip of them
// costs several times a walk over the values.

function copyArrayItem(value: unknown): unknown {
  // An array keeps its length: what JSON leaves out of an object becomes null in an array.
  const copied = copyValue(value);
  return copied === undefined ? null : copied;
}

function copyValue(value: unknown): unknown {
  switch (typeof value) {
    case 'string':
    case 'boolean':
      return value;
    case 'number':
      // Infinity and NaN are written as null, and -0 as 0.
      return Number.isFinite(value) ? value + 0 : null;
    case 'object':
      break;
    case 'bigint':
      return JSON.stringify(value); // throws, as JSON does
    default:
      return undefined; // undefined, functions, symbols: left out
  }
  if (value === null) return null;
  const proto = Object.getPrototypeOf(value) as unknown;
  if (Array.isArray(value) && proto === Array.prototype) {
    const items = value as unknown[];
    const out = new Array<unknown>(items.length);
    for (let i = 0; i < items.length; i++) out[i] = copyArrayItem(items[i]); // holes too
    return out;
  }
  if (proto !== Object.prototype && proto !== null) return JSON.parse(JSON.stringify(value)) as unknown;
  if (typeof (value as { toJSON?: unknown }).toJSON === 'function') return JSON.parse(JSON.stringify(value)) as unknown;
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(value)) {
    const copied = copyValue((value as Record<string, unknown>)[key]);
    if (copied === undefined) continue;
    // As JSON.parse does, a member named __proto__ is an own member, not the prototype.
    if (key === '__proto__') Object.defineProperty(out, key, { value: copied, enumerable: true, writable: true, configurable: true });
    else out[key] = copied;
  }
  return out;
}

/**
 * What `JSON.parse(JSON.stringify(value))` gives for plain data (objects, arrays, texts,
 * numbers, booleans, null): members that JSON leaves out are left out, non-finite numbers become
 * null. Anything else (class instances, values with toJSON) goes through JSON itself; a bigint
 * is refused with JSON's TypeError.
 */
export function jsonCopy<T>(value: T): T {
  return copyValue(value) as T;
}
