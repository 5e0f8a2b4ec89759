import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { TIP_DELAY_MS, TipButton } from "../../src/components/TipButton";

describe("TipButton", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("shows its label and shortcut 350 ms after the pointer enters, and describes the button by the shortcut", () => {
    render(
      <TipButton label="New client" shortcut={{ key: "n", shift: true }}>
        +
      </TipButton>,
    );
    const button = screen.getByRole("button", { name: "New client" });
    fireEvent.pointerEnter(button);
    act(() => vi.advanceTimersByTime(TIP_DELAY_MS - 1));
    expect(screen.queryByRole("tooltip")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    const tip = screen.getByRole("tooltip");
    expect(tip.textContent).toBe("New clientCtrl+Shift+N");
    expect(button.getAttribute("aria-describedby")).toBe(tip.querySelector("kbd")!.id);
  });

  it("shows nothing when the pointer leaves or presses before the delay, and hides on a press", () => {
    const clicked = vi.fn();
    render(
      <TipButton label="Lock" onClick={clicked} onPointerDown={clicked}>
        L
      </TipButton>,
    );
    const button = screen.getByRole("button", { name: "Lock" });
    fireEvent.pointerEnter(button);
    fireEvent.pointerLeave(button);
    act(() => vi.advanceTimersByTime(TIP_DELAY_MS * 2));
    expect(screen.queryByRole("tooltip")).toBeNull();

    fireEvent.pointerEnter(button);
    act(() => vi.advanceTimersByTime(TIP_DELAY_MS));
    expect(screen.getByRole("tooltip")).toBeTruthy();
    fireEvent.pointerDown(button);
    expect(screen.queryByRole("tooltip")).toBeNull();
    // The caller's own handlers still run after the control's.
    expect(clicked).toHaveBeenCalledTimes(1);
  });

  it("keeps a tooltip near the bottom edge above the button", () => {
    render(<TipButton label="Bin">B</TipButton>);
    const button = screen.getByRole("button", { name: "Bin" });
    button.getBoundingClientRect = () => new DOMRect(100, window.innerHeight - 30, 20, 20);
    fireEvent.pointerEnter(button);
    act(() => vi.advanceTimersByTime(TIP_DELAY_MS));
    const tip = screen.getByRole("tooltip");
    expect(tip.className).toContain("above");
    expect(tip.style.top).toBe(`${window.innerHeight - 30 - 6}px`);
  });

  // After "Undo this change" the history reloads around the button: its
  // tooltip must not stay where the button was.
  it.each([
    ["moves", (button: HTMLButtonElement) => (button.getBoundingClientRect = () => new DOMRect(100, 140, 20, 20))],
    ["is disabled", (button: HTMLButtonElement) => (button.disabled = true)],
  ])("takes its tooltip away when its button %s", (_, change) => {
    render(<TipButton label="Undo this change">U</TipButton>);
    const button = screen.getByRole<HTMLButtonElement>("button", { name: "Undo this change" });
    button.getBoundingClientRect = () => new DOMRect(100, 100, 20, 20);
    fireEvent.pointerEnter(button);
    act(() => vi.advanceTimersByTime(TIP_DELAY_MS + 50));
    expect(screen.getByRole("tooltip")).toBeTruthy();
    change(button);
    act(() => vi.advanceTimersByTime(50));
    expect(screen.queryByRole("tooltip")).toBeNull();
  });
});
