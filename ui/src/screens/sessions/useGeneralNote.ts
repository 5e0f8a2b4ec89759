// One general note for the detail pane, read when the note is shown; an
// answer that comes after the view has gone is dropped.
import { useEffect, useState } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { NoteView } from "../../backend/types";
import { useMounted } from "../../state/loaded";

export interface LoadedGeneralNote {
  /** Null until the first answer. */
  note: NoteView | null;
  loadError: string | null;
}

export function useGeneralNote(noteId: number): LoadedGeneralNote {
  const [note, setNote] = useState<NoteView | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const mounted = useMounted();

  useEffect(() => {
    api.note(noteId).then(
      (answer) => mounted() && setNote(answer),
      (failure) => mounted() && setLoadError(failureText(failure)),
    );
  }, [noteId, mounted]);

  return { note, loadError };
}
