// The record's Sessions tab: the client's sessions and general notes in one
// list, newest first, with the listing chips, the in-record search and a
// page of 25 items at a time.
import { useEffect, useMemo, useState, type KeyboardEvent } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { ClientNoteRow, ClientSessionRow, Label, NoteMatches } from "../../backend/types";
import { NoteIcon, SessionIcon } from "../../components/icons";
import { LabelChip } from "../../components/LabelChip";
import { t } from "../../i18n/texts";
import { formatNumber } from "../../i18n/format";
import { clientName, formatSessionDate, formatSessionTime } from "../../lib/naming";
import { MarkdownView } from "../notes/MarkdownView";
import type { Listing } from "./recordTypes";
import { useLatest } from "../../state/loaded";

export const RECORD_PAGE_SIZE = 25;
export const RECORD_SEARCH_DELAY_MS = 200;

export type MergedItem =
  | { kind: "session"; at: string; row: ClientSessionRow }
  | { kind: "note"; at: string; row: ClientNoteRow };

/** The sessions and then the general notes the listing keeps, sorted by
 * time, newest first; the sort is stable, so at equal times a session
 * stays before a general note. */
export function mergeItems(sessions: ClientSessionRow[], notes: ClientNoteRow[], listing: Listing): MergedItem[] {
  const items: MergedItem[] = [];
  if (listing !== "notes") for (const row of sessions) items.push({ kind: "session", at: row.starts_at, row });
  if (listing !== "sessions") for (const row of notes) items.push({ kind: "note", at: row.written_at, row });
  return items.sort((a, b) => (a.at < b.at ? 1 : a.at > b.at ? -1 : 0));
}

export interface SessionsTabProps {
  clientId: number;
  sessions: ClientSessionRow[];
  notes: ClientNoteRow[];
  labels: Label[];
  listing: Listing;
  onListing: (listing: Listing) => void;
  onOpenSession: (id: number) => void;
  onOpenNote: (id: number) => void;
  onNewSession: () => void;
  onNewNote: () => void;
  /** A failed search replaces the record with its text. */
  onFailure: (text: string) => void;
}

export function SessionsTab(props: SessionsTabProps) {
  const { clientId, sessions, notes, labels, listing, onFailure } = props;
  const [search, setSearch] = useState("");
  const [matches, setMatches] = useState<NoteMatches | null>(null);
  const [shownCount, setShownCount] = useState(RECORD_PAGE_SIZE);
  const searches = useLatest();
  const query = search.trim();

  // The newest request alone is applied; closing the record drops them all.
  useEffect(() => {
    const request = searches.begin();
    if (query === "") {
      setMatches(null);
      return;
    }
    const timer = window.setTimeout(() => {
      api.clientNoteMatches(clientId, query).then(
        (answer) => {
          if (request.current()) setMatches(answer);
        },
        (failure) => {
          if (request.current()) onFailure(failureText(failure));
        },
      );
    }, RECORD_SEARCH_DELAY_MS);
    return () => {
      window.clearTimeout(timer);
      // An answer to this request, should it still come, is dropped.
      request.drop();
    };
  }, [clientId, query, sessions, notes, onFailure, searches]);

  useEffect(() => setShownCount(RECORD_PAGE_SIZE), [listing, search]);

  const searching = query !== "";
  const filteredSessions = useMemo(() => {
    if (matches) return sessions.filter((row) => matches.sessions.includes(row.id));
    return searching ? [] : sessions;
  }, [sessions, matches, searching]);
  const filteredNotes = useMemo(() => {
    if (matches) return notes.filter((row) => matches.notes.includes(row.id));
    return searching ? [] : notes;
  }, [notes, matches, searching]);
  const items = useMemo(() => mergeItems(filteredSessions, filteredNotes, listing), [filteredSessions, filteredNotes, listing]);
  const shown = items.slice(0, shownCount);

  const chip = (value: Listing, label: string, count: number) => (
    <button type="button" className="listing-chip" aria-pressed={listing === value} onClick={() => props.onListing(value)}>
      {label} <span className="listing-count">{formatNumber(count)}</span>
    </button>
  );

  let empty = null;
  if (items.length === 0) {
    if (searching) {
      empty = <p className="muted record-empty">{matches ? t("record.nothingMatches", { query }) : t("common.searching")}</p>;
    } else if (listing === "notes") {
      empty = (
        <div className="record-empty">
          <p className="muted">{t("record.noNotes")}</p>
          <button type="button" className="primary" onClick={props.onNewNote}>
            {t("record.writeNote")}
          </button>
        </div>
      );
    } else {
      empty = (
        <div className="record-empty">
          <p className="muted">{`${t("client.noSessionsYet")}.`}</p>
          <button type="button" className="primary" onClick={props.onNewSession}>
            {t("record.startSession")}
          </button>
        </div>
      );
    }
  }

  return (
    <div className="sessions-tab">
      {sessions.length + notes.length > 0 && (
        <div className="sessions-tools">
          <div className="listing-chips" role="group" aria-label={t("record.show")}>
            {chip("all", t("record.listing.all"), filteredSessions.length + filteredNotes.length)}
            {chip("sessions", t("record.listing.sessions"), filteredSessions.length)}
            {chip("notes", t("record.listing.notes"), filteredNotes.length)}
          </div>
          <input
            type="search"
            className="record-search"
            value={search}
            placeholder={t("record.searchNotes")}
            aria-label={t("record.searchNotesLabel")}
            onChange={(event) => setSearch(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Escape") {
                event.preventDefault();
                setSearch("");
              }
            }}
          />
        </div>
      )}
      {empty}
      {shown.length > 0 && (
        <ul className="record-items" aria-label={t("record.sessionsAndNotes")}>
          {shown.map((item) => (
            <RecordItem
              key={`${item.kind}-${item.row.id}`}
              item={item}
              labels={labels}
              onOpen={() => (item.kind === "session" ? props.onOpenSession(item.row.id) : props.onOpenNote(item.row.id))}
            />
          ))}
        </ul>
      )}
      {shown.length < items.length && (
        <div className="record-more">
          <button type="button" onClick={() => setShownCount((count) => count + RECORD_PAGE_SIZE)}>
            {t("common.showMore")}
          </button>
          <span className="muted">
            {t("common.showingOf", { shown: formatNumber(shown.length), total: formatNumber(items.length) })}
          </span>
        </div>
      )}
    </div>
  );
}

function RecordItem({ item, labels, onOpen }: { item: MergedItem; labels: Label[]; onOpen: () => void }) {
  const date = formatSessionDate(item.at);
  const session = item.kind === "session" ? item.row : null;
  const title = item.row.title;
  const hasPreview = /\S/.test(item.row.preview);
  const sessionLabels = session ? labels.filter((label) => session.label_ids.includes(label.id)) : [];

  const onKeyDown = (event: KeyboardEvent<HTMLLIElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onOpen();
    }
  };

  return (
    <li
      className={session ? "record-item" : "record-item general-note"}
      role="button"
      tabIndex={0}
      aria-label={t(session ? "record.openSession" : "record.openNote", { date })}
      onClick={onOpen}
      onKeyDown={onKeyDown}
    >
      <div className="record-item-head">
        <span className="record-item-kind">
          {session ? <SessionIcon size={14} /> : <NoteIcon size={14} />}
          {t(session ? "record.kind.session" : "record.kind.note")}
        </span>
        <strong>{date}</strong>
        <span className="muted">
          {formatSessionTime(item.at)}
          {session && session.duration_minutes !== null
            ? ` · ${t("common.minutesShort", { count: session.duration_minutes })}`
            : ""}
        </span>
        {session && session.attendance !== null && session.attendance !== "attended" && (
          <span className="pill">{t(`attendance.${session.attendance}`)}</span>
        )}
      </div>
      {session && (sessionLabels.length > 0 || session.others.length > 0) && (
        <div className="record-item-people">
          {sessionLabels.map((label) => (
            <LabelChip key={label.id} label={label} />
          ))}
          {session.others.length > 0 && (
            <span className="muted">{t("record.with", { names: session.others.map(clientName).join(", ") })}</span>
          )}
        </div>
      )}
      {title && <strong className="record-item-title">{title}</strong>}
      {hasPreview ? (
        <MarkdownView body={item.row.preview} />
      ) : (
        !title && <em className="muted">{t("record.noNoteYet")}</em>
      )}
    </li>
  );
}
