// One general note for the detail pane, read when the note is shown; an
// answer that comes after the view has gone is dropped.
import { useState } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { NoteView } from "../../backend/types";
import { useLoaded } from "../../state/loaded";

export interface LoadedGeneralNote {
  /** Null until the first answer. */
  note: NoteView | null;
  loadError: string | null;
}

export function useGeneralNote(noteId: number): LoadedGeneralNote {
  const [note, setNote] = useState<NoteView | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  useLoaded(() => api.note(noteId), [noteId], setNote, (failure) => setLoadError(failureText(failure)));

  return { note, loadError };
}
