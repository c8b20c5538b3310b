// Components that come in their own chunk and load the first time they are wanted.

/** A component loaded on demand; `current` is undefined until its module has arrived. */
export interface LazyComponent<C> {
  /** The component once loaded; the first read starts the load. */
  readonly current: C | undefined;
}

export function lazyComponent<C>(load: () => Promise<{ default: C }>): LazyComponent<C> {
  let current = $state.raw<C | undefined>(undefined);
  let started = false;
  return {
    get current(): C | undefined {
      if (!started) {
        started = true;
        void load().then((module) => {
          current = module.default;
        });
      }
      return current;
    },
  };
}
