import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { ConfirmDialog } from "../../src/components/ConfirmDialog";

function open(onConfirm: () => Promise<unknown>, onCancel = vi.fn()) {
  render(
    <ConfirmDialog
      title="Delete the “Couples” label?"
      body="Nothing uses it at the moment."
      confirmLabel="Delete label"
      busyLabel="Deleting…"
      danger
      onConfirm={onConfirm}
      onCancel={onCancel}
    />,
  );
  return onCancel;
}

describe("ConfirmDialog", () => {
  it("keeps a failure's text, stays open and lets the user try again", async () => {
    const onConfirm = vi.fn().mockRejectedValueOnce("You can't delete the last executor label.").mockResolvedValueOnce(null);
    open(onConfirm);
    const dialog = screen.getByRole("alertdialog", { name: "Delete the “Couples” label?" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Cancel" }));

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Delete label" })));
    expect(screen.getByRole("alert").textContent).toBe("You can't delete the last executor label.");
    expect(screen.getByRole("button", { name: "Delete label" })).toHaveProperty("disabled", false);
    expect(screen.getByRole("button", { name: "Cancel" })).toHaveProperty("disabled", false);

    // Success leaves it busy for the caller to close.
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Delete label" })));
    expect(onConfirm).toHaveBeenCalledTimes(2);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("button", { name: "Deleting…" })).toHaveProperty("disabled", true);
  });

  it("takes Escape before the screen behind it, and ignores it while busy", async () => {
    const behind = vi.fn();
    window.addEventListener("keydown", behind);
    let finish: (value: unknown) => void = () => undefined;
    const onCancel = open(() => new Promise((done) => (finish = done)));

    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(behind).not.toHaveBeenCalled();

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Delete label" })));
    fireEvent.keyDown(document.body, { key: "Escape" });
    fireEvent.click(screen.getByRole("alertdialog").parentElement!);
    expect(onCancel).toHaveBeenCalledTimes(1);
    await act(async () => finish(null));
    window.removeEventListener("keydown", behind);
  });

  it("cancels on a click on the backdrop, not inside the dialog", () => {
    const onCancel = open(() => Promise.resolve());
    fireEvent.click(screen.getByText("Nothing uses it at the moment."));
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("alertdialog").parentElement!);
    expect(onCancel).toHaveBeenCalledTimes(1);
  });
});
