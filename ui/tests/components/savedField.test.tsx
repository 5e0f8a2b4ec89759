import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { SAVED_MS } from "../../src/components/SaveState";
import { SavedField } from "../../src/components/SavedField";

function field(value: string | null, onSave = vi.fn().mockResolvedValue(null)) {
  const view = render(<SavedField label="Pronouns" value={value} onSave={onSave} />);
  const input = screen.getByLabelText("Pronouns") as HTMLInputElement;
  return { input, onSave, view };
}

async function typeAndLeave(input: HTMLInputElement, text: string) {
  fireEvent.focus(input);
  fireEvent.change(input, { target: { value: text } });
  await act(async () => fireEvent.blur(input));
}

describe("SavedField", () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ["she/her", "they/them", "they/them"],
    ["she/her", "  they ", "  they "], // sent as typed, not trimmed
    ["she/her", "   ", null], // blank is null
    [null, "he/him", "he/him"],
  ])("from %j, typing %j saves %j on leaving", async (stored, typed, saved) => {
    const { input, onSave } = field(stored);
    await typeAndLeave(input, typed);
    expect(onSave).toHaveBeenCalledWith(saved);
  });

  it.each([
    ["she/her", "she/her"],
    [null, ""],
    ["", "   "],
  ])("saves nothing when %j is left as %j", async (stored, typed) => {
    const { input, onSave } = field(stored);
    await typeAndLeave(input, typed);
    expect(onSave).not.toHaveBeenCalled();
  });

  it("puts the stored value back on Escape and saves nothing", async () => {
    const { input, onSave } = field("she/her");
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "they/them" } });
    await act(async () => fireEvent.keyDown(input, { key: "Escape" }));
    await act(async () => fireEvent.blur(input));
    expect(input.value).toBe("she/her");
    expect(onSave).not.toHaveBeenCalled();
  });

  it("leaves the user's typing alone when a new value arrives, and takes it once they have left", async () => {
    const onSave = vi.fn().mockResolvedValue(null);
    const { input, view } = field("she/her", onSave);
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "the" } });
    view.rerender(<SavedField label="Pronouns" value="he/him" onSave={onSave} />);
    expect(input.value).toBe("the");
    fireEvent.keyDown(input, { key: "Escape" });
    view.rerender(<SavedField label="Pronouns" value="ze/zir" onSave={onSave} />);
    expect(input.value).toBe("ze/zir");
  });

  it("marks Saved for 1.8 s, and keeps a failure's text in the mark", async () => {
    vi.useFakeTimers();
    const onSave = vi.fn().mockResolvedValueOnce(null).mockRejectedValueOnce("Keep it short.");
    const { input } = field("a", onSave);
    await typeAndLeave(input, "b");
    expect(screen.getByRole("status").textContent).toBe("✓ Saved");
    act(() => vi.advanceTimersByTime(SAVED_MS));
    expect(screen.queryByRole("status")).toBeNull();
    await typeAndLeave(input, "c");
    expect(screen.getByRole("alert").textContent).toBe("Keep it short.");
  });
});
