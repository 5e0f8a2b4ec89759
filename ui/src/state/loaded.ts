// Late answers. A view that asks the backend something may be gone, or may
// have asked again, by the time the answer comes; these hooks hold the one
// record of that, so a view only says which answers it still wants.
import { useCallback, useEffect, useMemo, useRef, type DependencyList } from "react";

/** A check that is true from the component's first render until it unmounts. */
export function useMounted(): () => boolean {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return useCallback(() => mounted.current, []);
}

/** Runs `fetch` on mount and whenever `deps` change; its answer (or failure)
 * is handed on only while the component is mounted and `deps` have not
 * changed since, so an answer to an earlier run is dropped. */
export function useLoaded<T>(
  fetch: () => Promise<T>,
  deps: DependencyList,
  onAnswer: (answer: T) => void,
  onFailure: (failure: unknown) => void = () => undefined,
): void {
  useEffect(() => {
    let wanted = true;
    fetch().then(
      (answer) => {
        if (wanted) onAnswer(answer);
      },
      (failure) => {
        if (wanted) onFailure(failure);
      },
    );
    return () => {
      wanted = false;
    };
    // The caller's deps stand for fetch and the handlers.
  }, deps);
}

/** One request of a series: `current()` is true while the component is
 * mounted and no newer request of the series has begun; `drop()` makes this
 * request's answers unwanted from now on. */
export interface Request {
  current: () => boolean;
  drop: () => void;
}

/** A series of requests of which only the newest is wanted. */
export function useLatest(): { begin: () => Request } {
  const mounted = useMounted();
  const newest = useRef(0);
  return useMemo(
    () => ({
      begin: () => {
        const mine = ++newest.current;
        return {
          current: () => mounted() && newest.current === mine,
          drop: () => {
            if (newest.current === mine) newest.current++;
          },
        };
      },
    }),
    [mounted],
  );
}
