// Keyboard shortcuts. The design's Command key is Ctrl on this system (the
// Super key does not count), and every shortcut mark the page shows comes
// from shortcutText, so the page never shows a key the user can't press.

/** A shortcut: Ctrl with a key, and Shift when `shift` is set. */
export interface Shortcut {
  /** The key as KeyboardEvent.key names it ("k", "N", "ArrowLeft"). */
  key: string;
  shift?: boolean;
}

const KEY_MARKS: Readonly<Record<string, string>> = {
  ArrowLeft: "←",
  ArrowRight: "→",
  ArrowUp: "↑",
  ArrowDown: "↓",
  Enter: "Enter",
  Backspace: "Backspace",
};

/** The mark of a shortcut as this system writes it: "Ctrl+K",
 * "Ctrl+Shift+N", "Ctrl+←". */
export function shortcutText(shortcut: Shortcut): string {
  const key = KEY_MARKS[shortcut.key] ?? shortcut.key.toUpperCase();
  return ["Ctrl", ...(shortcut.shift ? ["Shift"] : []), key].join("+");
}

/** Whether a key event is the shortcut: Ctrl held, neither Super nor Alt,
 * Shift exactly as the shortcut says, and its key in either case. */
export function isShortcut(
  event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">,
  shortcut: Shortcut,
): boolean {
  return (
    event.ctrlKey &&
    !event.metaKey &&
    !event.altKey &&
    event.shiftKey === Boolean(shortcut.shift) &&
    event.key.toLowerCase() === shortcut.key.toLowerCase()
  );
}

/** The shortcuts the shell and its views take. */
export const SHORTCUTS = {
  search: { key: "k" },
  newClient: { key: "n", shift: true },
} as const satisfies Record<string, Shortcut>;
