// Components that come in their own chunk and load the first time they are wanted. A chunk that
// cannot be fetched (the connection is gone) is asked for again the next time it is wanted.

/** What a place shows instead of a component whose code could not be fetched. */
export const LOAD_FAILED = '加载失败，请检查网络后重试';

/** A component loaded on demand; `current` is undefined until its module has arrived. */
export interface LazyComponent<C> {
  /** The component once loaded; a read starts the load, or a new one after a failed load. */
  readonly current: C | undefined;
  /**
   * True from a failed load until a later one brings the component. Read it apart from `current`
   * (another block, or beside a derived value of `current`): a block reading both would run again
   * when a load fails, and its read of `current` would fetch again at once.
   */
  readonly failed: boolean;
  /** Starts the load unless the component has arrived or is on its way. */
  load(): void;
}

/**
 * `onfail` runs after each failed load; its place closes what it opened for the component, so
 * that the user's next opening reads `current` again and so fetches again.
 */
export function lazyComponent<C>(load: () => Promise<{ default: C }>, onfail?: () => void): LazyComponent<C> {
  let current = $state.raw<C | undefined>(undefined);
  let failed = $state(false);
  // Plain, not state: a read of `current` in a template or a derived value may start a load, and
  // nothing may be written there.
  let loading = false;
  const start = (): void => {
    if (loading || current) return;
    loading = true;
    load().then(
      (module) => {
        loading = false;
        current = module.default;
        failed = false;
      },
      () => {
        loading = false;
        failed = true;
        onfail?.();
      },
    );
  };
  return {
    get current(): C | undefined {
      start();
      return current;
    },
    get failed(): boolean {
      return failed;
    },
    load: start,
  };
}
