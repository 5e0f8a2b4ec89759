// One session in the detail pane: its facts (date and time, length,
// attendance), the people in it, its labels, its note and its history.
// Every change made here runs through the view's one save state: saving,
// the command(s), reload, the changed callback, saved; a failure shows in
// the save mark and leaves the last loaded values on screen.
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { ClientListRow, Label, SessionRecord } from "../../backend/types";
import { useFieldReference } from "../../state/fieldReference";
import { LabelPicker } from "../../components/LabelPicker";
import { PersonPicker } from "../../components/PersonPicker";
import { SaveMark, useSaveState } from "../../components/SaveState";
import { t } from "../../i18n/texts";
import { clientName, formatSessionDate, formatSessionTime, fromDateTimeInput, toDateTimeInput } from "../../lib/naming";
import { ATTENDANCE } from "../../lib/vocab";
import { RecordHistory } from "../history/RecordHistory";
import { NoteEditor } from "../notes/NoteEditor";
import { NoteTitle } from "./NoteTitle";
import { BinConfirm, DetailBar, LoadFailure } from "./viewParts";
import { useSession } from "./useSession";

export interface SessionViewProps {
  sessionId: number;
  backLabel: string;
  clients: ClientListRow[];
  labels: Label[];
  onLabelsChanged: () => void;
  onBack: () => void;
  onChanged: () => void;
  onBinned: (sessionId: number) => void;
  onBecameNote: (noteId: number) => void;
}

export function SessionView(props: SessionViewProps) {
  const { sessionId, onChanged } = props;
  useTranslation();
  const { binDays, fieldProps } = useFieldReference();
  const { session, loadError, reload } = useSession(sessionId);
  const [switchError, setSwitchError] = useState<string | null>(null);
  const [confirmBin, setConfirmBin] = useState(false);
  const [tab, setTab] = useState<"note" | "history">("note");
  const [editing, setEditing] = useState(false);
  const save = useSaveState();

  // A failure of the command or the reload marks the save state as failed.
  const change = (action: () => Promise<unknown>) =>
    save.run(async () => {
      await action();
      await reload();
      onChanged();
    });

  if (loadError !== null) {
    return <LoadFailure className="session-view" text={loadError} />;
  }
  if (session === null) return <div className="session-view" />;

  const date = formatSessionDate(session.starts_at);
  const attendees = session.attendees;
  const attendeeIds = new Set(attendees.map((person) => person.id));
  const others = props.clients.filter((client) => !attendeeIds.has(client.id));

  const toNote = async () => {
    setSwitchError(null);
    try {
      const noteId = await api.sessionToGeneralNote(sessionId);
      onChanged();
      props.onBecameNote(noteId);
    } catch (failure) {
      setSwitchError(failureText(failure));
    }
  };

  const attendanceName = session.attendance ? t(`attendance.${session.attendance}`) : t("session.attendanceNotRecorded");

  return (
    <div className="session-view">
      <DetailBar
        backLabel={props.backLabel}
        onBack={props.onBack}
        kind="session"
        onSwitch={() => void toNote()}
        binLabel={t("session.moveToBin")}
        onBin={() => setConfirmBin(true)}
        saveMark={<SaveMark state={save.state} error={save.error} />}
        switchError={switchError}
      />
      {editing ? (
        <SessionFacts
          session={session}
          labelOf={(field, fallback) => fieldProps(`sessions.${field}`, fallback).label}
          onChange={(field, value) => void change(() => api.updateSessionField(sessionId, field, value))}
          onDone={() => setEditing(false)}
        />
      ) : (
        <p className="session-facts">
          <strong>{date}</strong>
          <span className="muted">
            {" "}
            {[
              formatSessionTime(session.starts_at),
              session.duration_minutes !== null ? t("common.minutesShort", { count: session.duration_minutes }) : null,
              attendanceName,
            ]
              .filter(Boolean)
              .join(" · ")}
          </span>{" "}
          <button type="button" className="link" aria-label={t("session.editFacts")} onClick={() => setEditing(true)}>
            {t("common.edit")}
          </button>
        </p>
      )}
      <div className="session-people">
        {attendees.map((person) => {
          const name = clientName(person);
          return (
            <span key={person.id} className="person-chip">
              {name}
              {attendees.length > 1 && (
                <button
                  type="button"
                  className="label-chip-remove"
                  aria-label={t("session.removePerson", { name })}
                  onClick={() => void change(() => api.setAttendee(sessionId, person.id, false))}
                >
                  ×
                </button>
              )}
            </span>
          );
        })}
        {others.length > 0 && (
          <PersonPicker people={others} pick={(id) => void change(() => api.setAttendee(sessionId, id, true))} />
        )}
        <span className="divider" aria-hidden="true" />
        <LabelPicker
          labels={props.labels}
          chosen={session.label_ids}
          kind="session"
          toggle={(label, on) => void change(() => api.setSessionLabel(sessionId, label.id, on))}
          create={(name) =>
            void change(async () => {
              const label = await api.createLabel(name, "session");
              await api.setSessionLabel(sessionId, label.id, true);
              props.onLabelsChanged();
            })
          }
        />
      </div>
      <div className="record-tabs" role="tablist">
        <button type="button" role="tab" aria-selected={tab === "note"} className="record-tab" onClick={() => setTab("note")}>
          {t("session.tabs.note")}
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === "history"}
          className="record-tab apart"
          onClick={() => setTab("history")}
        >
          {t("record.tabs.history")}
        </button>
      </div>
      <div role="tabpanel" className="session-tab-panel">
        {tab === "note" ? (
          <div className="session-note">
            <NoteTitle noteId={session.note.id} title={session.note.title} onSaved={onChanged} />
            <NoteEditor key={session.note.id} noteId={session.note.id} body={session.note.body} onSaved={onChanged} />
          </div>
        ) : (
          <RecordHistory
            kind="session"
            id={sessionId}
            clients={props.clients}
            labels={props.labels}
            onChanged={() => {
              void reload();
              onChanged();
            }}
          />
        )}
      </div>
      {confirmBin && (
        <BinConfirm
          title={t("session.binConfirm.title", { date })}
          body={<p>{t("session.binConfirm.body", { count: binDays })}</p>}
          bin={() => api.binSession(sessionId, false)}
          onClose={() => setConfirmBin(false)}
          onBinned={() => props.onBinned(sessionId)}
        />
      )}
    </div>
  );
}

type FactField = "starts_at" | "duration_minutes" | "attendance";

/** The facts as inputs, filled once when editing starts and not refilled by
 * reloads while it lasts. */
function SessionFacts({
  session,
  labelOf,
  onChange,
  onDone,
}: {
  session: SessionRecord;
  labelOf: (field: FactField, fallback: string) => string;
  onChange: (field: FactField, value: string | null) => void;
  onDone: () => void;
}) {
  const [startsAt, setStartsAt] = useState(() => toDateTimeInput(session.starts_at));
  const [minutes, setMinutes] = useState(() => (session.duration_minutes === null ? "" : String(session.duration_minutes)));
  const [attendance, setAttendance] = useState(session.attendance ?? "");
  const current = useRef(session);
  current.current = session;

  return (
    <div className="session-facts-edit">
      <label className="field">
        <span>{labelOf("starts_at", t("fieldNames.starts_at"))}</span>
        <input
          type="datetime-local"
          autoFocus
          value={startsAt}
          onChange={(event) => setStartsAt(event.target.value)}
          onBlur={() => {
            // The input shows minutes only: its text unchanged sends nothing,
            // even for a stored time with seconds.
            if (startsAt === toDateTimeInput(current.current.starts_at)) return;
            const next = fromDateTimeInput(startsAt);
            if (next !== null && next !== current.current.starts_at) onChange("starts_at", next);
          }}
        />
      </label>
      <label className="field">
        <span>{labelOf("duration_minutes", t("fieldNames.duration_minutes"))}</span>
        <input
          type="number"
          min={1}
          max={1440}
          value={minutes}
          onChange={(event) => setMinutes(event.target.value)}
          onBlur={() => {
            const was = current.current.duration_minutes === null ? "" : String(current.current.duration_minutes);
            if (minutes !== was) onChange("duration_minutes", minutes.trim() === "" ? null : minutes);
          }}
        />
      </label>
      <label className="field">
        <span>{labelOf("attendance", t("fieldNames.attendance"))}</span>
        <select
          value={attendance}
          onChange={(event) => {
            setAttendance(event.target.value);
            onChange("attendance", event.target.value === "" ? null : event.target.value);
          }}
        >
          <option value="">{t("session.notRecorded")}</option>
          {ATTENDANCE.map((entry) => (
            <option key={entry.value} value={entry.value}>
              {t(entry.key)}
            </option>
          ))}
        </select>
      </label>
      <button type="button" onClick={onDone}>
        {t("common.done")}
      </button>
    </div>
  );
}
