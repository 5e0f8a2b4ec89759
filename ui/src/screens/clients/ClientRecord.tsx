// One client's record: the header with the avatar, name, pronouns, labels
// and actions, and the tabs Sessions, Details, Contact, Health & background
// and History. Built afresh by ClientsView for each client (and for each
// bump of its remount counter); the three loads answer together before
// anything shows.
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { ClientListRow, Label } from "../../backend/types";
import { useFieldReference } from "../../state/fieldReference";
import { ContactIcon, DetailsIcon, HealthIcon, HistoryIcon, SessionIcon } from "../../components/icons";
import { LabelPicker } from "../../components/LabelPicker";
import { MoreMenu } from "../../components/MoreMenu";
import { TipButton } from "../../components/TipButton";
import { useToast } from "../../components/Toast";
import { t } from "../../i18n/texts";
import { clientInitials, clientName } from "../../lib/naming";
import { SHORTCUTS } from "../../lib/shortcuts";
import { RecordHistory } from "../history/RecordHistory";
import { BinConfirm, LoadFailure } from "../sessions/viewParts";
import { ContactTab } from "./ContactTab";
import { DetailsTab, HealthTab } from "./DetailsTab";
import type { Listing, RecordTab } from "./recordTypes";
import { SessionsTab } from "./SessionsTab";
import { useClientRecord } from "./useClientRecord";

export interface ClientRecordProps {
  clientId: number;
  labels: Label[];
  /** The client was just created by the clients view. */
  isNew: boolean;
  listing: Listing;
  onListing: (listing: Listing) => void;
  clients: ClientListRow[];
  onLabelsChanged: () => void;
  onListChanged: () => void;
  onOpenSession: (id: number) => void;
  onNewSession: () => void;
  onOpenNote: (id: number) => void;
  onNewNote: () => void;
  /** The client went to the bin; given their display name. */
  onBinned: (name: string) => void;
  /** Opens the export dialog for the client; nothing until it exists. */
  onExport?: () => void;
}

export function ClientRecord(props: ClientRecordProps) {
  const { clientId, labels, onListChanged, onLabelsChanged } = props;
  useTranslation();
  const { binDays } = useFieldReference();
  const { record, loadError, setLoadError, reload, saveField } = useClientRecord(clientId, onListChanged);
  const [tab, setTab] = useState<RecordTab>(props.isNew ? "details" : "sessions");
  const [confirmBin, setConfirmBin] = useState(false);
  const toast = useToast();

  if (loadError !== null) {
    return <LoadFailure className="client-record" text={loadError} />;
  }
  if (record === null) return <div className="client-record" />;

  const { client, sessions, notes } = record;
  const name = clientName(client.fields);
  const showFailure = (failure: unknown) => toast({ message: failureText(failure) });
  const afterChange = () => {
    void reload();
    onListChanged();
  };

  const toggleLabel = (label: Label, on: boolean) => {
    api.setClientLabel(clientId, label.id, on).then(afterChange, showFailure);
  };
  const createLabel = (labelName: string) => {
    api
      .createLabel(labelName, "contact")
      .then((label) => api.setClientLabel(clientId, label.id, true))
      .then(
        () => {
          onLabelsChanged();
          afterChange();
        },
        showFailure,
      );
  };

  const tabs: { id: RecordTab; label: string; icon: ReactNode }[] = [
    {
      id: "sessions",
      label: sessions.length > 0 ? t("record.tabs.sessionsCount", { count: sessions.length }) : t("record.tabs.sessions"),
      icon: <SessionIcon size={15} />,
    },
    { id: "details", label: t("record.tabs.details"), icon: <DetailsIcon size={15} /> },
    { id: "contact", label: t("record.tabs.contact"), icon: <ContactIcon size={15} /> },
    { id: "health", label: t("record.tabs.health"), icon: <HealthIcon size={15} /> },
    { id: "history", label: t("record.tabs.history"), icon: <HistoryIcon size={15} /> },
  ];

  let content: ReactNode = null;
  switch (tab) {
    case "sessions":
      content = (
        <SessionsTab
          clientId={clientId}
          sessions={sessions}
          notes={notes}
          labels={labels}
          listing={props.listing}
          onListing={props.onListing}
          onOpenSession={props.onOpenSession}
          onOpenNote={props.onOpenNote}
          onNewSession={props.onNewSession}
          onNewNote={props.onNewNote}
          onFailure={setLoadError}
        />
      );
      break;
    case "details":
      content = <DetailsTab client={client} saveField={saveField} focusFirstName={props.isNew} />;
      break;
    case "contact":
      content = <ContactTab client={client} reload={reload} saveField={saveField} onListChanged={onListChanged} />;
      break;
    case "health":
      content = <HealthTab client={client} saveField={saveField} />;
      break;
    case "history":
      content = (
        <RecordHistory
          kind="client"
          id={clientId}
          clients={props.clients}
          labels={labels}
          onChanged={afterChange}
          onOpenSession={props.onOpenSession}
        />
      );
      break;
  }

  return (
    <div className="client-record">
      <header className="record-header">
        <span className="avatar large" aria-hidden="true">
          {clientInitials(client.fields)}
        </span>
        <div className="record-title">
          <h1>
            {name}
            {client.fields.pronouns && <span className="muted record-pronouns"> {client.fields.pronouns}</span>}
          </h1>
          <LabelPicker labels={labels} chosen={client.label_ids} kind="contact" toggle={toggleLabel} create={createLabel} />
        </div>
        <div className="record-actions">
          <TipButton label={t("today.newSession")} shortcut={SHORTCUTS.newSession} className="primary" onClick={props.onNewSession}>
            {t("today.newSession")}
          </TipButton>
          <MoreMenu
            items={[
              { label: t("record.newGeneralNote"), onSelect: props.onNewNote },
              { label: t("record.export"), onSelect: () => props.onExport?.() },
              { label: t("record.moveToBinMenu"), danger: true, onSelect: () => setConfirmBin(true) },
            ]}
          />
        </div>
      </header>
      <div className="record-tabs" role="tablist">
        {tabs.map((entry) => (
          <button
            key={entry.id}
            type="button"
            role="tab"
            id={`record-tab-${entry.id}`}
            aria-selected={tab === entry.id}
            aria-controls="record-tab-panel"
            className={entry.id === "history" ? "record-tab apart" : "record-tab"}
            onClick={() => setTab(entry.id)}
          >
            {entry.icon}
            <span>{entry.label}</span>
          </button>
        ))}
      </div>
      <div className="record-tab-panel" role="tabpanel" id="record-tab-panel" aria-labelledby={`record-tab-${tab}`}>
        {content}
      </div>
      {confirmBin && (
        <BinConfirm
          title={t("record.binConfirm.title", { name })}
          body={
            <>
              <p>{t("record.binConfirm.body", { count: binDays })}</p>
              {sessions.length > 0 && <p className="muted">{t("record.binConfirm.shared")}</p>}
            </>
          }
          bin={() => api.binClient(clientId, false)}
          onClose={() => setConfirmBin(false)}
          onBinned={() => props.onBinned(name)}
        />
      )}
    </div>
  );
}
