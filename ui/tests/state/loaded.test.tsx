import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { useLatest, useLoaded, useMounted } from "../../src/state/loaded";

/** A promise with its settle functions, answered when the test says so. */
function later<T>() {
  let resolve!: (value: T) => void;
  let reject!: (failure: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

describe("late answers", () => {
  it("useMounted is true until the unmount", () => {
    const { result, unmount } = renderHook(() => useMounted());
    const mounted = result.current;
    expect(mounted()).toBe(true);
    unmount();
    expect(mounted()).toBe(false);
  });

  it.each([
    ["answers", true],
    ["failures", false],
  ])("useLoaded drops %s that come after the unmount or after the deps changed", async (_kind, answers) => {
    const calls = [later<string>(), later<string>(), later<string>()];
    const onAnswer = vi.fn();
    const onFailure = vi.fn();
    let n = 0;
    const { rerender, unmount } = renderHook(({ id }) => useLoaded(() => calls[n++].promise, [id], onAnswer, onFailure), {
      initialProps: { id: 1 },
    });
    const settle = (index: number, text: string) =>
      answers ? calls[index].resolve(text) : calls[index].reject(new Error(text));
    await act(async () => settle(0, "first"));
    rerender({ id: 2 });
    rerender({ id: 3 });
    await act(async () => settle(1, "second"));
    unmount();
    await act(async () => settle(2, "third"));
    const seen = answers ? onAnswer : onFailure;
    expect(seen).toHaveBeenCalledTimes(1);
    expect(answers ? seen.mock.calls[0][0] : (seen.mock.calls[0][0] as Error).message).toBe("first");
    expect(answers ? onFailure : onAnswer).not.toHaveBeenCalled();
    expect(n).toBe(3);
  });

  it("useLatest wants only the newest request, and none after a drop or the unmount", () => {
    const { result, unmount } = renderHook(() => useLatest());
    const first = result.current.begin();
    const second = result.current.begin();
    expect([first.current(), second.current()]).toEqual([false, true]);
    first.drop(); // an older request's drop leaves the newest wanted
    expect(second.current()).toBe(true);
    second.drop();
    expect(second.current()).toBe(false);
    const third = result.current.begin();
    expect(third.current()).toBe(true);
    unmount();
    expect(third.current()).toBe(false);
  });
});
