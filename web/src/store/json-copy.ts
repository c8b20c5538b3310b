// A deep copy of a value as a JSON text of it would read back, without writing the text: the
// settings with 10,000 extra-income records are 0.8 MB of JSON, and a text round trip of them
// costs several times a walk over the values. Past some levels (a stored value may nest any
// number of them) the copy is the text round trip itself: JSON.parse takes any depth, and the text
// is written without recursion.
import { jsonText } from './json-text';

/** Levels the walk copies itself; a deeper value is copied through its JSON text. */
const WALKED_LEVELS = 1024;

/** What reading back the JSON text of the value gives (undefined where JSON writes nothing). */
function viaText(value: unknown): unknown {
  const text = jsonText(value);
  return text === undefined ? undefined : (JSON.parse(text) as unknown);
}

function copyArrayItem(value: unknown, level: number): unknown {
  // An array keeps its length: what JSON leaves out of an object becomes null in an array.
  const copied = copyValue(value, level);
  return copied === undefined ? null : copied;
}

function copyValue(value: unknown, level: number): unknown {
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
  if (level > WALKED_LEVELS) return viaText(value);
  const proto = Object.getPrototypeOf(value) as unknown;
  if (Array.isArray(value) && proto === Array.prototype) {
    const items = value as unknown[];
    const out = new Array<unknown>(items.length);
    for (let i = 0; i < items.length; i++) out[i] = copyArrayItem(items[i], level + 1); // holes too
    return out;
  }
  if (proto !== Object.prototype && proto !== null) return viaText(value);
  if (typeof (value as { toJSON?: unknown }).toJSON === 'function') return viaText(value);
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(value)) {
    const copied = copyValue((value as Record<string, unknown>)[key], level + 1);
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
 * is refused with JSON's TypeError. A value of any depth is copied without running out of stack.
 */
export function jsonCopy<T>(value: T): T {
  return copyValue(value, 1) as T;
}
