// Values nested far deeper than any record, for the unit and browser tests of damaged storage:
// lists in lists and objects in objects, 10,000 and 100,000 levels deep. They are made as text,
// since a value that deep cannot be made or written by recursion.

export type DeepShape = 'lists' | 'objects';

export const DEEP_LEVELS = [10_000, 100_000] as const;
export const DEEP_SHAPES: readonly DeepShape[] = ['lists', 'objects'];

/** The JSON text of `levels` nested lists ([[...]]) or objects ({"a":{"a":...}}). */
export function deepText(shape: DeepShape, levels: number): string {
  return shape === 'lists' ? '['.repeat(levels) + ']'.repeat(levels) : '{"a":'.repeat(levels - 1) + '{}' + '}'.repeat(levels - 1);
}

/** The value of `deepText`. */
export function deepValue(shape: DeepShape, levels: number): unknown {
  return JSON.parse(deepText(shape, levels)) as unknown;
}

/** Every shape at every depth, named for a test title. */
export const DEEP_CASES: readonly (readonly [name: string, shape: DeepShape, levels: number])[] = DEEP_SHAPES.flatMap((shape) =>
  DEEP_LEVELS.map((levels) => [`${levels.toLocaleString('en')} levels of ${shape}`, shape, levels] as const),
);
