// Helpers of the settings' number fields: they save on leaving the field
// (Enter leaves it) and show the stored value again afterwards.
import type { KeyboardEvent } from "react";

/** The number typed, or NaN for a text that is no number. */
export function typedNumber(text: string): number {
  const trimmed = text.trim();
  return trimmed === "" ? NaN : Number(trimmed);
}

/** The count for a unit text after the field: the number typed, 0 when none. */
export function unitCount(text: string): number {
  const n = typedNumber(text);
  return Number.isFinite(n) ? n : 0;
}

/** Enter leaves the field, so that it saves. */
export function blurOnEnter(event: KeyboardEvent<HTMLInputElement>): void {
  if (event.key === "Enter") {
    event.preventDefault();
    event.currentTarget.blur();
  }
}
