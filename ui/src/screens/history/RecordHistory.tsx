// The History tab of one client or one session: its change-log entries,
// putting a change back, restoring a note version and, for a client, the
// entries kept from the practice's earlier record system.
import { useCallback, useState } from "react";

import { useFieldReference } from "../../state/fieldReference";
import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import { Alert } from "../../components/Alert";
import { t } from "../../i18n/texts";
import { formatTime } from "../../i18n/format";
import { clientName, formatSessionDate, type NamedClient } from "../../lib/naming";
import { ExportCopyView as ExportCopy } from "../export/ExportCopyView";
import { ChangeEntry, DayGroups, OlderLine, runChangeAction } from "./ChangeEntry";
import { crmKindText, describeChange, type ChangePage, type HistoryEntry, type NamedLabel } from "./describeChange";
import { useChangePages } from "./useChangePages";
import { useLoaded } from "../../state/loaded";

export interface RecordHistoryProps {
  kind: "client" | "session";
  id: number;
  /** The clients the owning view knows, to name attendees. */
  clients: (NamedClient & { id: number })[];
  labels: NamedLabel[];
  /** Called after a change was put back or a version restored. */
  onChanged: () => void;
  /** For a client: opens one of their sessions. */
  onOpenSession?: (sessionId: number) => void;
}

interface CrmEvent {
  id: number;
  occurred_at: string;
  kind: string;
  summary: string | null;
  detail: string | null;
}

/** A note insert without text says nothing worth a row. */
function shown(entry: HistoryEntry): boolean {
  if (entry.table !== "notes" || entry.action !== "insert") return true;
  const body = entry.after?.body;
  return typeof body === "string" && body !== "";
}

export function RecordHistory({ kind, id, clients, labels, onChanged, onOpenSession }: RecordHistoryProps) {
  const { fieldName } = useFieldReference();
  const fetch = useCallback(
    (before: number | null, limit: number | null) =>
      (kind === "client" ? api.clientHistory(id, before, limit) : api.sessionHistory(id, before, limit)) as Promise<ChangePage>,
    [kind, id],
  );
  const pages = useChangePages(fetch);
  const [busy, setBusy] = useState(false);
  const [exportId, setExportId] = useState<number | null>(null);

  const nameOf = (clientId: number) => {
    const found = clients.find((client) => client.id === clientId);
    return found ? clientName(found) : t("history.someone");
  };

  const visible = pages.entries?.filter(shown) ?? null;
  const run = (action: () => Promise<unknown>) => void runChangeAction(pages, setBusy, action, onChanged);

  const recordLine = (entry: HistoryEntry) => {
    if (kind !== "client" || !entry.session) return undefined;
    const session = entry.session;
    const date = formatSessionDate(session.starts_at);
    if (session.in_bin || !onOpenSession) {
      return (
        <span className="muted">
          {t("bin.sessionName", { date })}
          {session.in_bin && " · " + t("history.inBin")}
        </span>
      );
    }
    return (
      <button type="button" className="link" onClick={() => onOpenSession(session.id)}>
        {t("history.openSession", { date })}
      </button>
    );
  };

  return (
    <div className="record-history" role="region" aria-label={t(kind === "client" ? "history.clientLabel" : "history.sessionLabel")}>
      <p className="muted">
        {t("history.everyChange")} {t(kind === "client" ? "history.clientHelp" : "history.sessionHelp")}
      </p>
      <Alert text={pages.error} />
      {visible !== null && visible.length === 0 && <p className="muted">{t("history.noChanges")}</p>}
      {visible !== null && (
        <DayGroups
          items={visible}
          timeOf={(entry) => entry.at}
          row={(entry) => (
            <ChangeEntry
              key={entry.id}
              entry={entry}
              line={describeChange(entry, kind, nameOf, labels, fieldName)}
              record={recordLine(entry)}
              busy={busy}
              onPutBack={() => run(() => api.putBack(entry.id))}
              onRestore={() => run(() => api.restoreNoteVersion(entry.id))}
              onViewExport={setExportId}
            />
          )}
        />
      )}
      <OlderLine pages={pages} />
      {kind === "client" && pages.entries !== null && !pages.more && <CrmEvents id={id} />}
      {exportId !== null && <ExportCopy exportId={exportId} onClose={() => setExportId(null)} />}
    </div>
  );
}

function CrmEvents({ id }: { id: number }) {
  const [events, setEvents] = useState<CrmEvent[] | null>(null);
  const [error, setError] = useState<string | null>(null);

  useLoaded(
    () => {
      setEvents(null);
      setError(null);
      return api.clientCrmEvents(id) as Promise<CrmEvent[]>;
    },
    [id],
    setEvents,
    (failure) => setError(failureText(failure)),
  );

  if (error) return <Alert text={error} />;
  if (!events || events.length === 0) return null;
  return (
    <section className="crm-events">
      <h3>
        {t("history.crm.title")}
        <span className="muted">{" · " + t("history.crm.count", { count: events.length })}</span>
      </h3>
      <DayGroups
        items={events}
        timeOf={(event) => event.occurred_at}
        row={(event) => (
          <li key={event.id} className="change-entry">
            <span className="change-time muted">{formatTime(event.occurred_at)}</span>
            <div className="change-body">
              <p className="change-text">
                {crmKindText(event.kind)}
                {event.summary ? " · " + event.summary : ""}
              </p>
              {event.detail && <p className="crm-detail">{event.detail}</p>}
            </div>
          </li>
        )}
      />
    </section>
  );
}
