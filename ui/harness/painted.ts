// The moment a harness page's content is on screen.

/** Waits until `ready` holds, then for the frame after that; answers
 * performance.now() at that frame. */
export function painted(ready: () => boolean): Promise<number> {
  return new Promise((resolve) => {
    const check = () => {
      if (ready()) requestAnimationFrame(() => setTimeout(() => resolve(performance.now())));
      else requestAnimationFrame(check);
    };
    check();
  });
}
