// The client list and records. Always mounted by the shell and only hidden
// while another view is current, so its list, selection, open session or
// note and typed filter survive a visit elsewhere.
//
// The detail pane shows, by the first rule that applies: the open general
// note, the open session, the hint when no client is chosen, or the chosen
// client's record. Each is keyed by its own id and the remount counter, so
// bumping the counter rebuilds (and reloads) it.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import { useToast } from "../../components/Toast";
import { t } from "../../i18n/texts";
import { clientName } from "../../lib/naming";
import { isShortcut, SHORTCUTS } from "../../lib/shortcuts";
import { ExportDialog } from "../export/ExportDialog";
import { GeneralNoteView } from "../sessions/GeneralNoteView";
import { SessionView } from "../sessions/SessionView";
import { ClientList } from "./ClientList";
import { ClientRecord } from "./ClientRecord";
import type { Listing } from "./recordTypes";
import { useClientList } from "./useClientList";

export interface OpenRequest {
  clientId: number;
  sessionId: number | null;
  /** Grows by one with every request, so asking twice opens twice. */
  sequence: number;
}

export interface ClientsViewProps {
  current: boolean;
  openRequest: OpenRequest | null;
  changed: number;
  newClient: number;
}

/** Asks the backend to erase a client that was never filled in; failures
 * are of no interest. */
function discardIfBlank(id: number, erased: () => void) {
  api.discardBlankClient(id).then(
    (gone) => {
      if (gone) erased();
    },
    () => undefined,
  );
}

export function ClientsView({ current, openRequest, changed, newClient }: ClientsViewProps) {
  useTranslation();
  const toast = useToast();
  const { clients, labels, listError, setListError, reloadClients, reloadLabels, reloadAll } = useClientList();
  const [selected, setSelected] = useState<number | null>(null);
  const [sessionId, setSessionId] = useState<number | null>(null);
  const [noteId, setNoteId] = useState<number | null>(null);
  const [justCreated, setJustCreated] = useState<number | null>(null);
  const [remount, setRemount] = useState(0);
  const [exporting, setExporting] = useState<number | null>(null);
  const [listing, setListing] = useState<Listing>("all");
  const newClientId = useRef<number | null>(null);
  const bump = () => setRemount((count) => count + 1);

  // Every change of the chosen client goes through here, so that leaving a
  // client this view has just created asks for its discard.
  const select = useCallback(
    (id: number | null) => {
      const pending = newClientId.current;
      if (pending !== null && pending !== id) {
        newClientId.current = null;
        setJustCreated(null);
        discardIfBlank(pending, () => void reloadClients());
      }
      setSelected(id);
    },
    [reloadClients],
  );

  const discardNote = (id: number) => api.discardBlankNote(id).then((gone) => gone, () => false);

  // Loaded on first display, and again whenever the shell says records
  // changed elsewhere.
  const shown = useRef(false);
  useEffect(() => {
    if (!current || shown.current) return;
    shown.current = true;
    void reloadAll();
  }, [current, reloadAll]);
  const lastChanged = useRef(changed);
  useEffect(() => {
    if (changed === lastChanged.current) return;
    lastChanged.current = changed;
    void reloadAll();
    bump();
  }, [changed, reloadAll]);

  const startClient = useCallback(async () => {
    try {
      const id = await api.createClient();
      await reloadClients();
      setSessionId(null);
      setNoteId(null);
      select(id);
      newClientId.current = id;
      setJustCreated(id);
    } catch (failure) {
      setListError(failureText(failure));
    }
  }, [reloadClients, select]);

  const startSession = useCallback(
    async (clientId: number) => {
      try {
        const id = await api.createSession(clientId);
        select(clientId);
        setNoteId(null);
        setSessionId(id);
        void reloadClients();
      } catch (failure) {
        setListError(failureText(failure));
      }
    },
    [reloadClients, select],
  );

  const startNote = async (clientId: number) => {
    try {
      const id = await api.createGeneralNote(clientId);
      setSessionId(null);
      setNoteId(id);
    } catch (failure) {
      setListError(failureText(failure));
    }
  };

  // The shell's "New client" button.
  const lastNewClient = useRef(newClient);
  useEffect(() => {
    if (newClient === lastNewClient.current) return;
    lastNewClient.current = newClient;
    void startClient();
  }, [newClient, startClient]);

  // A request from another view to open a client and maybe one session.
  const lastRequest = useRef<number | null>(null);
  useEffect(() => {
    if (!openRequest || openRequest.sequence === lastRequest.current) return;
    lastRequest.current = openRequest.sequence;
    select(openRequest.clientId);
    setSessionId(openRequest.sessionId);
    setNoteId(null);
    bump();
  }, [openRequest, select]);

  // Ctrl+Shift+N and Ctrl+N on the whole window, fields and the editor
  // included, while this view is shown.
  const keys = useRef({ startClient, startSession, selected });
  keys.current = { startClient, startSession, selected };
  useEffect(() => {
    if (!current) return;
    const onKey = (event: KeyboardEvent) => {
      if (isShortcut(event, SHORTCUTS.newClient)) {
        event.preventDefault();
        void keys.current.startClient();
      } else if (isShortcut(event, SHORTCUTS.newSession)) {
        event.preventDefault();
        const chosen = keys.current.selected;
        if (chosen !== null) void keys.current.startSession(chosen);
      }
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, [current]);

  const chooseRow = (id: number) => {
    const openNote = noteId;
    select(id);
    setSessionId(null);
    setNoteId(null);
    if (openNote !== null) void discardNote(openNote);
  };

  const byId = useMemo(() => new Map((clients ?? []).map((row) => [row.id, row])), [clients]);
  const chosenRow = selected === null ? undefined : byId.get(selected);
  const backLabel = chosenRow ? clientName(chosenRow) : t("clients.client");

  const onSessionBinned = (id: number) => {
    const clientId = selected;
    setSessionId(null);
    void reloadClients();
    toast({
      message: t("clients.sessionBinned"),
      undo: () => {
        api.binSession(id, true).then(
          () => {
            void reloadClients();
            if (clientId !== null) select(clientId);
            setNoteId(null);
            setSessionId(id);
          },
          (failure) => toast({ message: failureText(failure) }),
        );
      },
    });
  };

  const onNoteBinned = (id: number) => {
    setNoteId(null);
    bump();
    toast({
      message: t("clients.noteBinned"),
      undo: () => {
        api.binNote(id, true).then(
          () => {
            setSessionId(null);
            setNoteId(id);
          },
          (failure) => toast({ message: failureText(failure) }),
        );
      },
    });
  };

  const onClientBinned = (id: number, name: string) => {
    select(null);
    setSessionId(null);
    setNoteId(null);
    void reloadClients();
    toast({
      message: t("clients.clientBinned", { name }),
      undo: () => {
        api.binClient(id, true).then(
          () => {
            void reloadClients();
            select(id);
            bump();
          },
          (failure) => toast({ message: failureText(failure) }),
        );
      },
    });
  };

  let detail;
  if (selected !== null && noteId !== null) {
    detail = (
      <GeneralNoteView
        key={`note-${noteId}-${remount}`}
        noteId={noteId}
        backLabel={backLabel}
        onBack={() => {
          setNoteId(null);
          void discardNote(noteId).then(bump);
        }}
        onChanged={() => void reloadClients()}
        onBinned={onNoteBinned}
        onBecameSession={(id) => {
          setNoteId(null);
          setSessionId(id);
        }}
      />
    );
  } else if (selected !== null && sessionId !== null) {
    detail = (
      <SessionView
        key={`session-${sessionId}-${remount}`}
        sessionId={sessionId}
        backLabel={backLabel}
        clients={clients ?? []}
        labels={labels}
        onLabelsChanged={() => void reloadLabels()}
        onBack={() => setSessionId(null)}
        onChanged={() => void reloadClients()}
        onBinned={onSessionBinned}
        onBecameNote={(id) => {
          setSessionId(null);
          setNoteId(id);
        }}
      />
    );
  } else if (selected === null) {
    detail = <p className="detail-hint muted">{t("clients.choose")}</p>;
  } else {
    detail = (
      <ClientRecord
        key={`client-${selected}-${remount}`}
        clientId={selected}
        labels={labels}
        isNew={justCreated === selected}
        listing={listing}
        onListing={setListing}
        clients={clients ?? []}
        onLabelsChanged={() => void reloadLabels()}
        onListChanged={() => void reloadClients()}
        onOpenSession={(id) => {
          setNoteId(null);
          setSessionId(id);
        }}
        onNewSession={() => void startSession(selected)}
        onOpenNote={(id) => {
          setSessionId(null);
          setNoteId(id);
        }}
        onNewNote={() => void startNote(selected)}
        onBinned={(name) => onClientBinned(selected, name)}
        onExport={() => setExporting(selected)}
      />
    );
  }

  return (
    <div className="view clients-view" data-view="clients" hidden={!current}>
      <ClientList
        clients={clients}
        labels={labels}
        selected={selected}
        error={listError}
        onChoose={chooseRow}
        onNewClient={() => void startClient()}
        onNewSession={(id) => void startSession(id)}
        onSampleLoaded={reloadAll}
        onError={setListError}
      />
      <section className="detail-pane">{detail}</section>
      {exporting !== null && (
        <ExportDialog
          clientId={exporting}
          labels={labels}
          onClose={() => {
            setExporting(null);
            bump();
          }}
        />
      )}
    </div>
  );
}
