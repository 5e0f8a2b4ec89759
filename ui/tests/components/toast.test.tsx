import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { TOAST_MS, ToastProvider, useToast, type Toast } from "../../src/components/Toast";

let show: (toast: Toast) => void = () => undefined;
function Grab() {
  show = useToast();
  return null;
}

describe("ToastProvider", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    render(
      <ToastProvider>
        <Grab />
      </ToastProvider>,
    );
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("runs the undo once and removes the toast at once", () => {
    const undo = vi.fn();
    act(() => show({ message: "Client moved to the bin.", undo }));
    expect(screen.getByRole("status").textContent).toContain("Client moved to the bin.");
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    expect(undo).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("shows only the second of two toasts, for a full 8 seconds from when it came", () => {
    act(() => show({ message: "first" }));
    act(() => vi.advanceTimersByTime(5000));
    act(() => show({ message: "second" }));
    expect(screen.getAllByRole("status")).toHaveLength(1);
    expect(screen.getByRole("status").textContent).toBe("second");
    expect(screen.queryByRole("button", { name: "Undo" })).toBeNull();
    act(() => vi.advanceTimersByTime(TOAST_MS - 1));
    expect(screen.getByRole("status").textContent).toBe("second");
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole("status")).toBeNull();
  });
});
