// The title line of a session note or a general note, and the switch
// between the two kinds.
import type { TiptapEditorHTMLElement } from "@tiptap/core";
import { useRef, useState } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import { NoteIcon, SessionIcon } from "../../components/icons";
import { t } from "../../i18n/texts";

export const NOTE_TITLE_MAX = 200;

export interface NoteTitleProps {
  noteId: number;
  title: string | null;
  onSaved: () => void;
  autoFocus?: boolean;
}

/** One line, saved when left and only when the trimmed text differs from
 * the last saved title; a refusal shows beside it and the next blur tries
 * again. */
export function NoteTitle({ noteId, title, onSaved, autoFocus }: NoteTitleProps) {
  const [text, setText] = useState(title ?? "");
  const [error, setError] = useState<string | null>(null);
  const saved = useRef(title ?? "");

  const leave = async () => {
    const trimmed = text.trim();
    if (trimmed === saved.current) return;
    try {
      await api.setNoteTitle(noteId, trimmed === "" ? null : trimmed);
    } catch (failure) {
      setError(failureText(failure));
      return;
    }
    saved.current = trimmed;
    setError(null);
    onSaved();
  };

  return (
    <div className="note-title">
      <input
        type="text"
        value={text}
        maxLength={NOTE_TITLE_MAX}
        placeholder={t("session.titlePlaceholder")}
        aria-label={t("session.titleLabel")}
        aria-invalid={error !== null || undefined}
        autoFocus={autoFocus}
        onChange={(event) => setText(event.target.value)}
        onBlur={() => void leave()}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            const input = event.currentTarget;
            input.blur();
            // What the user types next belongs in the note: the focus goes
            // on to the note's editor, at its end.
            focusEditorEnd(input);
          }
        }}
      />
      {error && (
        <span className="alert inline" role="alert">
          {error}
        </span>
      )}
    </div>
  );
}

/** Focuses the editor of the note whose title holds `title`, with the
 * cursor at the end of its text. */
function focusEditorEnd(title: HTMLElement) {
  const editor = title.closest(".session-note")?.querySelector<TiptapEditorHTMLElement>(".ProseMirror")?.editor;
  if (!editor || editor.isDestroyed) return;
  // At once, so that not even the next key press goes astray; the focus
  // command alone waits for the next frame.
  editor.view.focus();
  editor.commands.focus("end");
}

export type NoteKind = "session" | "note";

/** Two radio buttons, Session and General note; pressing the one that is
 * not checked asks for the switch. */
export function KindSwitch({ kind, onSwitch }: { kind: NoteKind; onSwitch: () => void }) {
  const option = (value: NoteKind, label: string, icon: React.ReactNode) => (
    <button
      type="button"
      role="radio"
      aria-checked={kind === value}
      className="kind-option"
      onClick={() => {
        if (kind !== value) onSwitch();
      }}
    >
      {icon}
      <span>{label}</span>
    </button>
  );
  return (
    <div className="kind-switch" role="radiogroup" aria-label={t("session.noteType")}>
      {option("session", t("record.kind.session"), <SessionIcon size={14} />)}
      {option("note", t("record.kind.note"), <NoteIcon size={14} />)}
    </div>
  );
}
