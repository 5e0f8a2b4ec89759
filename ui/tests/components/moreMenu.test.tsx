import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { MoreMenu } from "../../src/components/MoreMenu";

function menu() {
  const chosen: string[] = [];
  const items = ["Rename", "Change folder", "Remove list"].map((label) => ({
    label,
    danger: label === "Remove list",
    onSelect: vi.fn((): void => {
      chosen.push(label);
    }),
  }));
  render(<MoreMenu items={items} />);
  const trigger = screen.getByRole("button", { name: "More actions" });
  return { trigger, items, chosen };
}

const focused = () => (document.activeElement as HTMLElement).textContent;

describe("MoreMenu", () => {
  it("opens on its first item and moves with the arrow keys, wrapping at both ends", () => {
    const { trigger } = menu();
    expect(trigger.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(trigger);
    expect(trigger.getAttribute("aria-expanded")).toBe("true");
    expect(focused()).toBe("Rename");
    const list = screen.getByRole("menu");
    fireEvent.keyDown(list, { key: "ArrowUp" });
    expect(focused()).toBe("Remove list");
    fireEvent.keyDown(list, { key: "ArrowDown" });
    expect(focused()).toBe("Rename");
    fireEvent.keyDown(list, { key: "ArrowDown" });
    expect(focused()).toBe("Change folder");
  });

  it.each(["Escape", "Tab"])("closes on %s and gives the focus back to the dots", (key) => {
    const { trigger } = menu();
    fireEvent.click(trigger);
    fireEvent.keyDown(screen.getByRole("menu"), { key });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it("closes first, then runs the chosen item; a press outside closes it", () => {
    const { trigger, items, chosen } = menu();
    fireEvent.click(trigger);
    items[1].onSelect.mockImplementation(() => {
      chosen.push(screen.queryByRole("menu") === null ? "closed" : "open");
    });
    fireEvent.click(screen.getByRole("menuitem", { name: "Change folder" }));
    expect(chosen).toEqual(["closed"]);
    fireEvent.click(trigger);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
