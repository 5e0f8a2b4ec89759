// One general note in the detail pane: a note of a client without a
// session, with its title, its text and the switch to a session.
import { useState } from "react";
import { useTranslation } from "react-i18next";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import { useFieldReference } from "../../state/fieldReference";
import { t } from "../../i18n/texts";
import { formatSessionDate } from "../../lib/naming";
import { NoteEditor } from "../notes/NoteEditor";
import { NoteTitle } from "./NoteTitle";
import { BinConfirm, DetailBar, LoadFailure } from "./viewParts";
import { useGeneralNote } from "./useGeneralNote";

export interface GeneralNoteViewProps {
  noteId: number;
  backLabel: string;
  onBack: () => void;
  onChanged: () => void;
  onBinned: (noteId: number) => void;
  onBecameSession: (sessionId: number) => void;
}

export function GeneralNoteView(props: GeneralNoteViewProps) {
  const { noteId, onChanged } = props;
  useTranslation();
  const { binDays } = useFieldReference();
  const { note, loadError } = useGeneralNote(noteId);
  const [switchError, setSwitchError] = useState<string | null>(null);
  const [confirmBin, setConfirmBin] = useState(false);

  if (loadError !== null) {
    return <LoadFailure className="session-view" text={loadError} />;
  }
  if (note === null) return <div className="session-view" />;

  const toSession = async () => {
    setSwitchError(null);
    try {
      const sessionId = await api.generalNoteToSession(noteId);
      onChanged();
      props.onBecameSession(sessionId);
    } catch (failure) {
      setSwitchError(failureText(failure));
    }
  };

  return (
    <div className="session-view general-note-view">
      <DetailBar
        backLabel={props.backLabel}
        onBack={props.onBack}
        kind="note"
        onSwitch={() => void toSession()}
        binLabel={t("session.moveNoteToBin")}
        onBin={() => setConfirmBin(true)}
        switchError={switchError}
      />
      <p className="muted">{t("session.lastChanged", { date: formatSessionDate(note.updated_at) })}</p>
      <div className="session-note">
        <NoteTitle
          noteId={note.id}
          title={note.title}
          onSaved={onChanged}
          autoFocus={(note.title ?? "") === "" && note.body === ""}
        />
        <NoteEditor key={note.id} noteId={note.id} body={note.body} onSaved={onChanged} general />
      </div>
      {confirmBin && (
        <BinConfirm
          title={t("session.noteBinConfirm.title")}
          body={<p>{t("session.noteBinConfirm.body", { count: binDays })}</p>}
          bin={() => api.binNote(noteId, false)}
          onClose={() => setConfirmBin(false)}
          onBinned={() => props.onBinned(noteId)}
        />
      )}
    </div>
  );
}
