// The activity of the whole database, newest first, filtered by kind; each
// entry links to the client or session it is about.
import { useCallback, useState } from "react";

import { useFieldReference } from "../../state/fieldReference";
import { api } from "../../backend/api";
import { Alert } from "../../components/Alert";
import { t } from "../../i18n/texts";
import { clientName, formatSessionDate } from "../../lib/naming";
import { ExportCopyView as ExportCopy } from "../export/ExportCopyView";
import { ChangeEntry, DayGroups, OlderLine, runChangeAction } from "./ChangeEntry";
import {
  ACTIVITY_KINDS,
  HIDDEN_SETTINGS,
  describeChange,
  type ChangePage,
  type HistoryEntry,
  type NamedLabel,
} from "./describeChange";
import { useChangePages } from "./useChangePages";
import { useLoaded } from "../../state/loaded";

export interface HistoryViewProps {
  onOpen: (clientId: number, sessionId: number | null) => void;
}

function shown(entry: HistoryEntry): boolean {
  if (entry.table !== "settings") return true;
  const key = entry.after?.key ?? entry.before?.key;
  return !(typeof key === "string" && HIDDEN_SETTINGS.has(key));
}

export function HistoryView({ onOpen }: HistoryViewProps) {
  const { fieldName } = useFieldReference();
  const [labels, setLabels] = useState<NamedLabel[]>([]);
  const [kinds, setKinds] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const [exportId, setExportId] = useState<number | null>(null);

  useLoaded(() => api.labels() as Promise<NamedLabel[]>, [], setLabels);

  const fetch = useCallback(
    (before: number | null, limit: number | null) => api.activity(kinds, before, limit) as Promise<ChangePage>,
    [kinds],
  );
  const pages = useChangePages(fetch);
  const visible = pages.entries?.filter(shown) ?? null;

  const toggle = (kind: string) =>
    setKinds((was) => (was.includes(kind) ? was.filter((k) => k !== kind) : [...was, kind]));

  const recordLine = (entry: HistoryEntry) => {
    const people = entry.people ?? [];
    if (entry.session) {
      const session = entry.session;
      const date = formatSessionDate(session.starts_at);
      const text =
        people.length > 0
          ? t("history.sessionWith", { date, names: people.map(clientName).join(", ") })
          : t("bin.sessionName", { date });
      if (session.in_bin || people.length === 0) {
        return (
          <span className="muted">
            {text}
            {session.in_bin && " · " + t("history.inBin")}
          </span>
        );
      }
      return (
        <button type="button" className="link" onClick={() => onOpen(people[0].id, session.id)}>
          {text}
        </button>
      );
    }
    if (entry.client) {
      const client = entry.client;
      if (client.in_bin) {
        return <span className="muted">{clientName(client) + " · " + t("history.inBin")}</span>;
      }
      return (
        <button type="button" className="link" onClick={() => onOpen(client.id, null)}>
          {clientName(client)}
        </button>
      );
    }
    if ((entry.kind === "clients" || entry.kind === "sessions") && !entry.erased) {
      return <span className="muted">{t("history.sinceErased")}</span>;
    }
    return undefined;
  };

  const nameOf = (entry: HistoryEntry) => (clientId: number) => {
    const person = (entry.people ?? []).find((p) => p.id === clientId);
    return person ? clientName(person) : t("history.someone");
  };

  const run = (action: () => Promise<unknown>) => void runChangeAction(pages, setBusy, action);

  return (
    <div className="history-view">
      <p className="muted">{t("history.activityIntro")}</p>
      <div className="chips" role="group" aria-label={t("record.show")}>
        <button type="button" className="chip-toggle" aria-pressed={kinds.length === 0} onClick={() => setKinds([])}>
          {t("history.everything")}
        </button>
        {ACTIVITY_KINDS.map((kind) => (
          <button key={kind} type="button" className="chip-toggle" aria-pressed={kinds.includes(kind)} onClick={() => toggle(kind)}>
            {t(`history.kinds.${kind}`)}
          </button>
        ))}
      </div>
      <Alert text={pages.error} />
      {pages.entries === null && !pages.error && <p className="muted">{t("common.loading")}</p>}
      {visible !== null && visible.length === 0 && <p className="muted">{t("history.nothingYet")}</p>}
      {visible !== null && (
        <DayGroups
          items={visible}
          timeOf={(entry) => entry.at}
          row={(entry) => (
            <ChangeEntry
              key={entry.id}
              entry={entry}
              line={describeChange(entry, "session", nameOf(entry), labels, fieldName)}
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
      {exportId !== null && <ExportCopy exportId={exportId} onClose={() => setExportId(null)} />}
    </div>
  );
}
