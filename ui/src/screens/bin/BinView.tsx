// The bin: binned clients, sessions and general notes with the days each has
// left, taking out, erasing at once after the owner check, and attaching a
// note that has lost its client to a chosen client.
import { useCallback, useEffect, useId, useRef, useState } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { PersonRef } from "../../backend/types";
import { Alert } from "../../components/Alert";
import { Layer } from "../../components/Layer";
import { useToast } from "../../components/Toast";
import { t } from "../../i18n/texts";
import { clientName, formatSessionDate } from "../../lib/naming";
import { MarkdownView } from "../notes/MarkdownView";
import { DEFAULT_BIN_DAYS } from "../../state/fieldReference";
import { daysLeftText } from "./binTexts";
import { useLoaded } from "../../state/loaded";
import { useBin, type BinAnswer } from "./useBin";

/** The attach dialog lists at most this many clients. */
export const ATTACH_LIST_MAX = 50;

type BinNote = BinAnswer["notes"][number];

interface EraseItem {
  kind: "client" | "session" | "note";
  id: number;
  name: string;
  extra: string | null;
}

export interface BinViewProps {
  onChanged: () => void;
}

export function noteName(note: { title: string | null; created_at: string }): string {
  const title = (note.title ?? "").trim();
  return title !== "" ? title : t("bin.noteFrom", { date: formatSessionDate(note.created_at) });
}

function sessionName(session: { starts_at: string }): string {
  return t("bin.sessionName", { date: formatSessionDate(session.starts_at) });
}

function soloText(solo: number): string {
  const shared = t("review.confirmShared");
  return solo > 0 ? `${t("bin.soloErased", { count: solo })} ${shared}` : shared;
}

export function BinView({ onChanged }: BinViewProps) {
  const toast = useToast();
  const { bin, error, setError, reload } = useBin();
  const [erasing, setErasing] = useState<EraseItem | null>(null);
  const [attaching, setAttaching] = useState<BinNote | null>(null);
  const [open, setOpen] = useState<Set<number>>(new Set());
  const closeErase = useCallback(() => setErasing(null), []);
  const closeAttach = useCallback(() => setAttaching(null), []);

  const done = (message: string) => {
    toast({ message });
    reload();
    onChanged();
  };

  const takeOut = async (action: () => Promise<unknown>, name: string) => {
    setError(null);
    try {
      await action();
      done(t("bin.takenOut", { name }));
    } catch (failure) {
      setError(failureText(failure));
    }
  };

  const toggle = (id: number) =>
    setOpen((was) => {
      const next = new Set(was);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const days = bin?.days ?? DEFAULT_BIN_DAYS;
  const empty = bin !== null && bin.clients.length === 0 && bin.sessions.length === 0 && bin.notes.length === 0;

  return (
    <div className="view bin-view scrolls" data-view="bin">
      <div className="page">
        <h1>{t("nav.bin")}</h1>
        <p className="muted">{t("bin.intro", { count: days })}</p>
        <Alert text={error} />
        {empty && <p className="muted empty-line">{t("bin.empty")}</p>}

        {bin && bin.clients.length > 0 && (
          <section className="bin-part" aria-label={t("bin.clientsLabel")}>
            <h2>{t("nav.clients")}</h2>
            <ul className="bin-list">
              {bin.clients.map((client) => {
                const name = clientName(client);
                return (
                  <li key={client.id} className="bin-row">
                    <div className="bin-row-text">
                      <span className="bin-name">{name}</span>
                      <span className="muted">
                        {" · " + daysLeftText(client.deleted_at, days)}
                        {client.solo_sessions > 0 && " · " + t("bin.goWithThem", { count: client.solo_sessions })}
                      </span>
                    </div>
                    <div className="buttons">
                      <button type="button" onClick={() => void takeOut(() => api.binClient(client.id, true), name)}>
                        {t("bin.takeOut")}
                      </button>
                      <button
                        type="button"
                        className="danger"
                        onClick={() => setErasing({ kind: "client", id: client.id, name, extra: soloText(client.solo_sessions) })}
                      >
                        {t("bin.eraseNow")}
                      </button>
                    </div>
                  </li>
                );
              })}
            </ul>
          </section>
        )}

        {bin && bin.sessions.length > 0 && (
          <section className="bin-part" aria-label={t("bin.sessionsLabel")}>
            <h2>{t("history.kinds.sessions")}</h2>
            <ul className="bin-list">
              {bin.sessions.map((session) => {
                const name = sessionName(session);
                const people = session.people.length > 0 ? session.people.map(clientName).join(", ") : t("bin.nobody");
                return (
                  <li key={session.id} className="bin-row">
                    <div className="bin-row-text">
                      <span className="bin-name">{formatSessionDate(session.starts_at)}</span>
                      <span className="muted">{` · ${people} · ${daysLeftText(session.deleted_at, days)}`}</span>
                    </div>
                    <div className="buttons">
                      <button type="button" onClick={() => void takeOut(() => api.binSession(session.id, true), name)}>
                        {t("bin.takeOut")}
                      </button>
                      <button
                        type="button"
                        className="danger"
                        onClick={() => setErasing({ kind: "session", id: session.id, name, extra: t("bin.noteErasedToo") })}
                      >
                        {t("bin.eraseNow")}
                      </button>
                    </div>
                  </li>
                );
              })}
            </ul>
          </section>
        )}

        {bin && bin.notes.length > 0 && (
          <section className="bin-part" aria-label={t("bin.notesLabel")}>
            <h2>{t("bin.notes")}</h2>
            {bin.notes.some((note) => note.client === null) && <p className="muted">{t("bin.orphanNotes")}</p>}
            <ul className="bin-list">
              {bin.notes.map((note) => {
                const name = noteName(note);
                const isOpen = open.has(note.id);
                const facts = [
                  t("bin.written", { date: formatSessionDate(note.created_at) }),
                  note.client ? clientName(note.client) : t("bin.noClient"),
                  ...(note.legacy_id !== null ? [t("bin.oldCrm", { id: note.legacy_id })] : []),
                  daysLeftText(note.deleted_at, days),
                ];
                return (
                  <li key={note.id} className="bin-row bin-note">
                    <div className="bin-row-main">
                      <div className="bin-row-text">
                        <span className="bin-name">{name}</span>
                        <span className="muted">{" · " + facts.join(" · ")}</span>
                      </div>
                      <div className="buttons">
                        <button type="button" aria-expanded={isOpen} onClick={() => toggle(note.id)}>
                          {t(isOpen ? "bin.hide" : "bin.read")}
                        </button>
                        {note.client ? (
                          <button type="button" onClick={() => void takeOut(() => api.takeNoteOutOfBin(note.id, null), name)}>
                            {t("bin.takeOut")}
                          </button>
                        ) : (
                          <button type="button" onClick={() => setAttaching(note)}>
                            {t("bin.attachMenu")}
                          </button>
                        )}
                        <button type="button" className="danger" onClick={() => setErasing({ kind: "note", id: note.id, name, extra: null })}>
                          {t("bin.eraseNow")}
                        </button>
                      </div>
                    </div>
                    {isOpen && (
                      <div className="bin-note-body">
                        {note.body.trim() === "" ? <p className="muted">{t("bin.noText")}</p> : <MarkdownView body={note.body} full />}
                      </div>
                    )}
                  </li>
                );
              })}
            </ul>
          </section>
        )}
      </div>

      {erasing && (
        <EraseDialog
          item={erasing}
          onClose={closeErase}
          onFailed={setError}
          onErased={() => {
            setErasing(null);
            done(t("bin.erased", { name: erasing.name }));
          }}
        />
      )}
      {attaching && (
        <AttachNoteDialog
          note={attaching}
          onClose={closeAttach}
          onFailed={setError}
          onAttached={(client) => {
            const message = t("bin.noteAttached", {
              name: noteName(attaching),
              date: formatSessionDate(attaching.created_at),
              client,
            });
            setAttaching(null);
            done(message);
          }}
        />
      )}
    </div>
  );
}

function EraseDialog({
  item,
  onClose,
  onFailed,
  onErased,
}: {
  item: EraseItem;
  onClose: () => void;
  onFailed: (error: string) => void;
  onErased: () => void;
}) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const busyNow = useRef(false);
  busyNow.current = busy;

  useEffect(() => {
    cancel.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!busyNow.current) onClose();
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, [onClose]);

  const erase = async () => {
    setBusy(true);
    setError(null);
    try {
      await api.eraseFromBin(item.kind, item.id);
      onErased();
    } catch (failure) {
      const text = failureText(failure);
      setError(text);
      onFailed(text);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Layer>
      <div className="dialog-backdrop" onClick={() => !busy && onClose()}>
        <div className="dialog" role="alertdialog" aria-modal="true" aria-labelledby={titleId} onClick={(e) => e.stopPropagation()}>
          <h2 id={titleId} className="dialog-title">
            {t("bin.eraseTitle", { name: item.name })}
          </h2>
          <div className="dialog-body">
            <p>{t("bin.eraseBody")}</p>
            {item.extra && <p>{item.extra}</p>}
            <p>{t("bin.eraseBackups")}</p>
          </div>
          <Alert text={error} />
          <div className="buttons">
            <button type="button" ref={cancel} disabled={busy} onClick={onClose}>
              {t("common.cancel")}
            </button>
            <button type="button" className="danger" disabled={busy} onClick={() => void erase()}>
              {t(busy ? "lock.waitingTouchId" : "bin.erasePermanently")}
            </button>
          </div>
        </div>
      </div>
    </Layer>
  );
}

interface ClientRow extends PersonRef {
  email: string | null;
}

function AttachNoteDialog({
  note,
  onClose,
  onFailed,
  onAttached,
}: {
  note: BinNote;
  onClose: () => void;
  onFailed: (error: string) => void;
  onAttached: (clientName: string) => void;
}) {
  const [clients, setClients] = useState<ClientRow[]>([]);
  const [query, setQuery] = useState("");
  const [chosen, setChosen] = useState<ClientRow | null>(null);
  const [busy, setBusy] = useState(false);
  const titleId = useId();
  const busyNow = useRef(false);
  busyNow.current = busy;

  // The clients are read once; a failure leaves the list empty.
  useLoaded(() => api.clients() as Promise<ClientRow[]>, [], setClients);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!busyNow.current) onClose();
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, [onClose]);

  const needle = query.trim().toLowerCase();
  const matches = clients
    .filter(
      (client) =>
        needle === "" ||
        clientName(client).toLowerCase().includes(needle) ||
        (client.email ?? "").toLowerCase().includes(needle),
    )
    .slice(0, ATTACH_LIST_MAX);

  const attach = async () => {
    if (!chosen) return;
    setBusy(true);
    try {
      await api.takeNoteOutOfBin(note.id, chosen.id);
      onAttached(clientName(chosen));
    } catch (failure) {
      onFailed(failureText(failure));
    } finally {
      setBusy(false);
    }
  };

  const name = noteName(note);
  return (
    <Layer>
      <div className="dialog-backdrop" onClick={() => !busy && onClose()}>
        <div className="dialog attach-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId} onClick={(e) => e.stopPropagation()}>
          <h2 id={titleId} className="dialog-title">
            {t("bin.attachTitle", { name })}
          </h2>
          <p>{t("bin.attachBody", { date: formatSessionDate(note.created_at) })}</p>
          <input
            type="search"
            autoFocus
            aria-label={t("bin.findClient")}
            placeholder={t("bin.findClient")}
            value={query}
            onChange={(event) => setQuery(event.target.value)}
          />
          {matches.length === 0 ? (
            <p className="muted">{t("bin.noMatch")}</p>
          ) : (
            <ul className="attach-list" role="listbox" aria-label={t("bin.findClient")}>
              {matches.map((client) => (
                <li
                  key={client.id}
                  role="option"
                  aria-selected={chosen?.id === client.id}
                  className={chosen?.id === client.id ? "chosen" : undefined}
                  onClick={() => setChosen(client)}
                >
                  {clientName(client)}
                  {client.email && <span className="muted">{" · " + client.email}</span>}
                </li>
              ))}
            </ul>
          )}
          <div className="buttons">
            <button type="button" disabled={busy} onClick={onClose}>
              {t("common.cancel")}
            </button>
            <button type="button" className="primary" disabled={!chosen || busy} onClick={() => void attach()}>
              {chosen ? t("bin.attachTo", { name: clientName(chosen) }) : t("bin.attach")}
            </button>
          </div>
        </div>
      </div>
    </Layer>
  );
}
