// A field that saves itself when the user leaves it, only when its value
// changed; Escape in a one-line field puts the stored value back.
import { useId, useRef, useState, type HTMLAttributes, type ReactNode } from "react";

import { AboutLabel } from "./AboutLabel";
import { SaveMark, useSaveState } from "./SaveState";

export interface FieldInfo {
  guidance?: string | null;
  example?: string | null;
}

export interface SavedFieldProps {
  label: string;
  value: string | null;
  /** Receives the text as typed, or null for a blank one; may fail. */
  onSave: (value: string | null) => Promise<unknown> | unknown;
  hint?: string;
  type?: string;
  placeholder?: string;
  rows?: number;
  wide?: boolean;
  autoFocus?: boolean;
  info?: FieldInfo;
  addon?: ReactNode;
  inputMode?: HTMLAttributes<HTMLInputElement>["inputMode"];
}

export function SavedField({
  label,
  value,
  onSave,
  hint,
  type = "text",
  placeholder,
  rows = 4,
  wide,
  autoFocus,
  info,
  addon,
  inputMode,
}: SavedFieldProps) {
  const [copy, setCopy] = useState(value ?? "");
  const focused = useRef(false);
  const skipNextBlur = useRef(false);
  const [lastValue, setLastValue] = useState(value);
  const save = useSaveState();
  const fieldId = useId();
  const hintId = useId();
  const infoId = useId();

  // While the field does not have focus, a new stored value replaces the
  // copy; while the user types, their text is left alone.
  if (value !== lastValue) {
    setLastValue(value);
    if (!focused.current) setCopy(value ?? "");
  }

  const hasInfo = Boolean(info?.guidance || info?.example);
  const describedBy = [hint ? hintId : null, hasInfo ? infoId : null].filter(Boolean).join(" ") || undefined;

  const leave = () => {
    focused.current = false;
    const next = copy.trim() === "" ? null : copy;
    if (next === (value === "" ? null : value)) return;
    void save.run(() => onSave(next));
  };

  const common = {
    id: fieldId,
    value: copy,
    placeholder,
    autoFocus,
    autoComplete: "off",
    "aria-describedby": describedBy,
    onFocus: () => {
      focused.current = true;
    },
    onBlur: leave,
    onChange: (event: { target: { value: string } }) => setCopy(event.target.value),
  };

  return (
    <div className={`field saved-field${wide ? " wide" : ""}`}>
      <div className="field-head">
        {hasInfo ? (
          <AboutLabel label={label} htmlFor={fieldId} guidance={info?.guidance} example={info?.example} />
        ) : (
          <label htmlFor={fieldId}>{label}</label>
        )}
        <SaveMark state={save.state} error={save.error} />
      </div>
      {type === "textarea" ? (
        <textarea {...common} rows={rows} />
      ) : (
        <div className="field-line">
          <input
            {...common}
            type={type}
            inputMode={inputMode}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                event.currentTarget.blur();
              } else if (event.key === "Escape") {
                event.preventDefault();
                const input = event.currentTarget;
                // The stored value goes back before the field is left, so
                // leaving saves nothing.
                setCopy(value ?? "");
                focused.current = false;
                input.value = value ?? "";
                skipNextBlur.current = true;
                input.blur();
              }
            }}
            onBlur={() => {
              if (skipNextBlur.current) {
                skipNextBlur.current = false;
                focused.current = false;
                return;
              }
              leave();
            }}
          />
          {addon}
        </div>
      )}
      {hint && (
        <p id={hintId} className="field-hint">
          {hint}
        </p>
      )}
      {hasInfo && (
        <span id={infoId} className="visually-hidden">
          {[info?.guidance, info?.example ? `Example: ${info.example}` : null].filter(Boolean).join(" ")}
        </span>
      )}
    </div>
  );
}
