// Keyboard shortcuts. The design's Command key is Ctrl on this system (the
// Super key does not count), and every shortcut mark the page shows comes
// from shortcutText, so the page never shows a key the user can't press.

/** A shortcut: Ctrl with a key, and Shift when `shift` is set; with
 * `eitherCase`, the key counts with or without Shift. */
export interface Shortcut {
  /** The key as KeyboardEvent.key names it ("k", "N", "ArrowLeft"). */
  key: string;
  shift?: boolean;
  eitherCase?: boolean;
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
 * Shift as the shortcut says (either way with `eitherCase`), and its key in
 * either case. */
export function isShortcut(
  event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">,
  shortcut: Shortcut,
): boolean {
  return (
    event.ctrlKey &&
    !event.metaKey &&
    !event.altKey &&
    (shortcut.eitherCase || event.shiftKey === Boolean(shortcut.shift)) &&
    event.key.toLowerCase() === shortcut.key.toLowerCase()
  );
}

/** The shortcuts the shell and its views take. */
export const SHORTCUTS = {
  /** The key k or K with Ctrl opens the search. */
  search: { key: "k", eitherCase: true },
  newClient: { key: "n", shift: true },
  newSession: { key: "n" },
} as const satisfies Record<string, Shortcut>;
