// The search screen: one input, and the clients and notes that hold every
// typed word. The search waits for 180 ms of quiet typing, and only the
// answer to the newest request is ever shown.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { api } from "../../backend/api";
import { Alert } from "../../components/Alert";
import { ClientsIcon } from "../../components/icons";
import { t } from "../../i18n/texts";
import { clientInitials, clientName, formatSessionDate } from "../../lib/naming";
import { matchSnippet } from "./matchSnippet";

export const SEARCH_DELAY_MS = 180;

interface PersonRef {
  id: number;
  first_name: string | null;
  last_name: string | null;
}

export interface SearchAnswer {
  clients: (PersonRef & { email: string | null })[];
  notes: {
    note_id: number;
    session_id: number | null;
    contact_id: number | null;
    starts_at: string | null;
    people: PersonRef[];
    body: string;
  }[];
}

export interface SearchViewProps {
  onOpen: (clientId: number, sessionId: number | null) => void;
  /** The search command; the backend's unless given. */
  search?: (query: string) => Promise<SearchAnswer>;
}

const backendSearch = (query: string) => api.search(query) as Promise<SearchAnswer>;

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function SearchView({ onOpen, search = backendSearch }: SearchViewProps) {
  useTranslation();
  const [input, setInput] = useState("");
  const [answer, setAnswer] = useState<SearchAnswer | null>(null);
  const [error, setError] = useState<string | null>(null);
  const requests = useRef(0);
  const wait = useRef<ReturnType<typeof setTimeout> | null>(null);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    field.current?.focus();
    return () => {
      if (wait.current) clearTimeout(wait.current);
    };
  }, []);

  const change = (value: string) => {
    setInput(value);
    if (wait.current) clearTimeout(wait.current);
    wait.current = null;
    // Every change counts, so that an answer to an earlier text that comes
    // late is never applied (also after the input was emptied).
    const request = ++requests.current;
    const query = value.trim();
    if (query === "") {
      setAnswer(null);
      return;
    }
    wait.current = setTimeout(() => {
      wait.current = null;
      search(query).then(
        (found) => {
          if (request !== requests.current) return;
          setAnswer(found);
          setError(null);
        },
        (failure) => setError(errorText(failure)),
      );
    }, SEARCH_DELAY_MS);
  };

  const query = input.trim();
  const nothing = answer && answer.clients.length === 0 && answer.notes.length === 0;

  return (
    <div className="view search-view" data-view="search">
      <input
        ref={field}
        type="search"
        className="search-input"
        value={input}
        placeholder={t("search.placeholder")}
        aria-label={t("search.placeholder")}
        onChange={(event) => change(event.target.value)}
      />
      <p className="muted">{t("search.help")}</p>
      <Alert text={error} />
      {!answer && !error && <p className="search-hint muted">{t("search.start")}</p>}
      {nothing && <p className="muted">{t("search.none", { query })}</p>}
      {answer && answer.clients.length > 0 && (
        <section aria-label={t("search.clientsFound")}>
          <h2 className="with-icon">
            <ClientsIcon />
            {t("nav.clients")}
          </h2>
          {answer.clients.map((client) => (
            <button key={client.id} type="button" className="search-hit" onClick={() => onOpen(client.id, null)}>
              <span className="avatar" aria-hidden="true">
                {clientInitials(client)}
              </span>
              <span>{clientName(client)}</span>
              {client.email && <span className="muted"> {client.email}</span>}
            </button>
          ))}
        </section>
      )}
      {answer && answer.notes.length > 0 && (
        <section aria-label={t("search.notesFound")}>
          <h2>
            {t("search.sessionNotes")}{" "}
            <span className="muted">
              {"· "}
              {t("search.newest", { count: answer.notes.length })}
            </span>
          </h2>
          {answer.notes.map((note) => (
            <button
              key={note.note_id}
              type="button"
              className="search-hit"
              onClick={() => {
                if (note.contact_id !== null) onOpen(note.contact_id, note.session_id);
              }}
            >
              <span className="search-hit-head">
                <strong>{note.starts_at ? formatSessionDate(note.starts_at) : t("session.tabs.note")}</strong>
                {note.people.length > 0 && <span className="muted"> {note.people.map(clientName).join(", ")}</span>}
              </span>
              <span className="search-snippet">
                {matchSnippet(note.body, input).map((piece, index) =>
                  piece.hit ? <mark key={index}>{piece.text}</mark> : <span key={index}>{piece.text}</span>,
                )}
              </span>
            </button>
          ))}
        </section>
      )}
    </div>
  );
}
