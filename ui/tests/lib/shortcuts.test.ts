import { describe, expect, it } from "vitest";

import { isShortcut, shortcutText } from "../../src/lib/shortcuts";

describe("shortcutText", () => {
  it.each([
    [{ key: "k" }, "Ctrl+K"],
    [{ key: "n", shift: true }, "Ctrl+Shift+N"],
    [{ key: "s" }, "Ctrl+S"],
    [{ key: "ArrowLeft" }, "Ctrl+←"],
    [{ key: "ArrowRight" }, "Ctrl+→"],
  ])("writes %j as %s", (shortcut, text) => {
    expect(shortcutText(shortcut)).toBe(text);
  });
});

describe("isShortcut", () => {
  const press = (key: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}) => ({
    key,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...mods,
  });
  it.each([
    [press("k", { ctrlKey: true }), { key: "k" }, true],
    [press("K", { ctrlKey: true }), { key: "k" }, true],
    [press("k", { metaKey: true }), { key: "k" }, false], // Super does not count
    [press("k", { ctrlKey: true, metaKey: true }), { key: "k" }, false],
    [press("k", { ctrlKey: true, altKey: true }), { key: "k" }, false],
    [press("k"), { key: "k" }, false],
    [press("N", { ctrlKey: true, shiftKey: true }), { key: "n", shift: true }, true],
    [press("n", { ctrlKey: true }), { key: "n", shift: true }, false],
    [press("K", { ctrlKey: true, shiftKey: true }), { key: "k" }, false],
  ])("%j against %j is %s", (event, shortcut, matches) => {
    expect(isShortcut(event, shortcut)).toBe(matches);
  });
});
