// The JSON text of a value at any depth. JSON.stringify recurses natively and runs out of stack on
// a value nested some thousands of levels deep (a RangeError in V8 and JavaScriptCore alike), yet
// such a value can be read from storage: JSON.parse takes any depth. Writing it back (an archive,
// a log that keeps a damaged day, the recovery copy, the export) must not fail for that.

/**
 * Levels of an indented text that are written on lines of their own; deeper levels follow on the
 * line of their parent. Indentation grows with the square of the depth (100,000 levels would need
 * 10^10 spaces), and no record that is not damaged nests this deep, even inside the export.
 */
const INDENTED_LEVELS = 1024;

/** JSON's own limit on the indentation of one level. */
const MAX_GAP = 10;

/** A value as JSON writes it after its `toJSON` and the unwrapping of a boxed primitive. */
function jsonValue(key: string, value: unknown): unknown {
  if ((typeof value === 'object' && value !== null) || typeof value === 'bigint') {
    const toJSON = (value as { toJSON?: unknown }).toJSON;
    if (typeof toJSON === 'function') value = toJSON.call(value, key) as unknown;
  }
  if (typeof value === 'object' && value !== null) {
    if (value instanceof Number || value instanceof String || value instanceof Boolean || value instanceof BigInt) {
      value = value.valueOf();
    }
  }
  return value;
}

/** The text of a value that is not a list or an object; undefined for what JSON leaves out. */
function atomText(value: unknown): string | undefined {
  switch (typeof value) {
    case 'string':
    case 'bigint': // JSON's own TypeError
      return JSON.stringify(value);
    case 'number':
      return Number.isFinite(value) ? String(value) : 'null';
    case 'boolean':
      return value ? 'true' : 'false';
    case 'object':
      return 'null'; // only null comes here
    default:
      return undefined;
  }
}

function isContainer(value: unknown): value is object {
  return typeof value === 'object' && value !== null;
}

/** A list or an object being written: its member names (null for a list) and the next member. */
interface OpenLevel {
  container: object;
  keys: string[] | null;
  count: number;
  next: number;
  wroteMember: boolean;
}

/**
 * What JSON.stringify(value, null, spaces) writes, with a list of open levels instead of recursion.
 * With `kept`, compact, a value kept this turn in its top levels is written as its kept text, and
 * what is below them as the engine writes it.
 */
function writeIteratively(root: unknown, spaces: number, kept?: WeakMap<object, string>): string | undefined {
  const gap = ' '.repeat(Math.max(0, Math.min(MAX_GAP, Math.floor(spaces))));
  const first = jsonValue('', root);
  if (!isContainer(first)) return atomText(first);
  const keptRoot = kept?.get(first);
  if (keptRoot !== undefined) return keptRoot;

  const open: OpenLevel[] = [];
  const onPath = new Set<object>();
  let text = '';
  const enter = (container: object): void => {
    if (onPath.has(container)) throw new TypeError('Converting circular structure to JSON');
    onPath.add(container);
    const keys = Array.isArray(container) ? null : Object.keys(container);
    open.push({ container, keys, count: keys ? keys.length : (container as unknown[]).length, next: 0, wroteMember: false });
    text += keys ? '{' : '[';
  };

  enter(first);
  while (open.length > 0) {
    const level = open[open.length - 1];
    const depth = open.length;
    const indented = gap !== '' && depth <= INDENTED_LEVELS;
    if (level.next === level.count) {
      open.pop();
      onPath.delete(level.container);
      if (level.wroteMember && indented) text += '\n' + gap.repeat(depth - 1);
      text += level.keys ? '}' : ']';
      continue;
    }
    const index = level.next++;
    const key = level.keys ? level.keys[index] : String(index);
    const raw = level.keys ? (level.container as Record<string, unknown>)[key] : (level.container as unknown[])[index];
    const member = jsonValue(key, raw);
    const container = isContainer(member);
    const atom = container ? undefined : atomText(member);
    // An object leaves out what JSON cannot express; a list writes null in its place.
    if (level.keys && !container && atom === undefined) continue;
    if (level.wroteMember) text += ',';
    level.wroteMember = true;
    if (indented) text += '\n' + gap.repeat(depth);
    if (level.keys) text += JSON.stringify(key) + (indented ? ': ' : ':');
    const keptText = container ? kept?.get(member) : undefined;
    if (keptText !== undefined) text += keptText;
    else if (kept && container && depth >= REUSED_LEVELS) text += plainText(member);
    else if (container) enter(member);
    else text += atom ?? 'null';
  }
  return text;
}

// The settings the storage service stored in this turn of the event loop, after their check, by
// the JSON text it wrote. A settings record with 10,000 extra-income records is 0.8 MB of JSON: an
// action writes it to storage, and before the turn ends the sync layer writes it again inside the
// outbox's list, checks it as an entry of that list and sends it inside its request. The texts
// take the one written first, and the check takes the record as checked. Both are forgotten when
// the turn's synchronous work is over, so a value changed later is written and checked afresh.
let turnTexts: WeakMap<object, string> | null = null;

/** Levels of a value, from the top, at which the text of a member written in this turn is taken. */
const REUSED_LEVELS = 3;

/** Keeps the text of settings just stored after their check; only the storage service keeps texts. */
export function keepTurnText(value: object, text: string): void {
  if (turnTexts === null) {
    turnTexts = new WeakMap();
    queueMicrotask(() => {
      turnTexts = null;
    });
  }
  turnTexts.set(value, text);
}

/** True for settings the storage service stored this turn, after their check. */
export function isStoredThisTurn(value: object): boolean {
  return turnTexts?.has(value) === true;
}

/** The compact text: the engine's own whenever its recursion suffices, else written level by level. */
function plainText(value: unknown): string | undefined {
  try {
    return JSON.stringify(value);
  } catch (error) {
    if (!(error instanceof RangeError)) throw error;
  }
  return writeIteratively(value, 0);
}

/**
 * `JSON.stringify(value)`, or with `spaces`, `JSON.stringify(value, null, spaces)`, for a value of
 * any depth: the compact text is the engine's own whenever its recursion suffices (the settings
 * are written on every save), else written level by level; an indented text (the export) is
 * always written level by level, its levels past the 1024th on the line of their parent. A cycle
 * or a bigint is refused with JSON's TypeError. A compact text takes the text of a value kept this
 * turn wherever it holds one in its top levels.
 */
export function jsonText(value: unknown, spaces = 0): string | undefined {
  if (spaces > 0) return writeIteratively(value, spaces);
  return turnTexts === null ? plainText(value) : writeIteratively(value, 0, turnTexts);
}
