// The one-line field in which a recovery key is typed: fixed-width, with no
// autocompletion or spell checking.
import type { InputHTMLAttributes } from "react";

export const RECOVERY_KEY_PLACEHOLDER = "XXXX-XXXX-XXXX-…";

export function RecoveryKeyInput(props: InputHTMLAttributes<HTMLInputElement>) {
  return (
    <input
      className="mono"
      placeholder={RECOVERY_KEY_PLACEHOLDER}
      autoComplete="off"
      autoCapitalize="off"
      autoCorrect="off"
      spellCheck={false}
      {...props}
    />
  );
}
