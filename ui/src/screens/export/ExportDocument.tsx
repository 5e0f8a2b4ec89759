// The export document: the client's whole record as it prints, drawn from
// the `client_export` answer and the dialog's choices. Its markup uses only
// the elements and attributes that cleanExportHtml keeps, so a stored copy
// shows again exactly as it was saved.
import type { ReactNode, Ref } from "react";

import { useFieldReference } from "../../state/fieldReference";
import type { ClientExport, ClientField, ExportSession, Label } from "../../backend/types";
import { texts, t } from "../../i18n/texts";
import { formatDate, formatTime } from "../../i18n/format";
import { formatMoney } from "../../lib/money";
import { channelText, clientName, formatSessionDate, formatSessionTime } from "../../lib/naming";
import { MarkdownView } from "../notes/MarkdownView";

export interface ExportChoices {
  /** The prepared time, an ISO text. */
  prepared: string;
  reasonText: string;
  requestedBy: string;
  recipient: string;
  notesIncluded: boolean;
  showNames: boolean;
}

/** "{{date}}, {{time}}" of a time: its long date and its time of day. */
export function dayTimeText(time: string): string {
  return t("export.dayTime", { date: formatDate(time, "long"), time: formatTime(time) });
}

/** Whether a field ("table.column") is in the export: true when the field
 * reference has no entry for it. */
export function useInExport(): (field: string) => boolean {
  const { refs } = useFieldReference();
  return (field) => refs.find((ref) => ref.field === field)?.in_export ?? true;
}

function useFieldLabel(): (field: string, fallback: string) => string {
  const { refs } = useFieldReference();
  return (field, fallback) => refs.find((ref) => ref.field === field)?.label ?? fallback;
}

type Row = [label: string, value: string | null | undefined];

function DocFieldsSection({ title, rows }: { title: string; rows: Row[] }) {
  const shown = rows.filter(([, value]) => value !== null && value !== undefined && value !== "");
  if (shown.length === 0) return null;
  return (
    <section className="doc-section">
      <h2>{title}</h2>
      <dl className="doc-fields">
        {shown.map(([label, value], index) => (
          <div key={index}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

function joined(parts: (string | null | undefined)[], separator: string): string {
  return parts.filter((part): part is string => typeof part === "string" && part !== "").join(separator);
}

export function ExportDocument({
  answer,
  labels,
  choices,
  defaultCurrency,
  documentRef,
}: {
  answer: ClientExport;
  labels: readonly Label[];
  choices: ExportChoices;
  defaultCurrency: string;
  /** Holds the drawn document, whose markup is what the saved PDF shows. */
  documentRef?: Ref<HTMLElement>;
}) {
  const inExport = useInExport();
  const fieldLabel = useFieldLabel();
  const client = answer.client;
  const fields = client.fields;
  const name = clientName({ first_name: fields.first_name, last_name: fields.last_name });
  const contactField = (column: ClientField): Row | null =>
    inExport(`contacts.${column}`) ? [fieldLabel(`contacts.${column}`, column), fields[column]] : null;
  const present = (rows: (Row | null)[]): Row[] => rows.filter((row): row is Row => row !== null);
  const labelNames = (ids: number[]): string =>
    ids
      .map((id) => labels.find((label) => label.id === id)?.name)
      .filter((found): found is string => found !== undefined)
      .join(", ");

  const fee = (): Row | null => {
    const row = contactField("default_fee");
    if (!row || !fields.default_fee) return row;
    return [row[0], formatMoney(fields.default_fee, fields.fee_currency || defaultCurrency)];
  };

  const emails: Row[] = inExport("contact_emails.email")
    ? client.emails.map((email) => [t(email.is_primary ? "contact.mainEmail" : "contact.otherEmail"), email.email])
    : [];
  const addressParts = (["address_1", "address_2", "city", "county", "postcode", "country"] as const)
    .filter((column) => inExport(`contacts.${column}`))
    .map((column) => fields[column]);
  const channels: Row | null = inExport("contact_channels.channel")
    ? [fieldLabel("contact_channels.channel", t("export.doc.channels")), client.channels.map(channelText).join(", ")]
    : null;

  const emergencyText = (contact: (typeof client.emergency_contacts)[number]) =>
    joined(
      (["name", "relationship", "phone"] as const).map((column) =>
        inExport(`emergency_contacts.${column}`) ? contact[column] : null,
      ),
      " · ",
    ) || "—";

  const markdownSections = (["medical_notes", "anything_else"] as const)
    .filter((column) => inExport(`contacts.${column}`) && (fields[column] ?? "").trim() !== "")
    .map((column) => (
      <section className="doc-section" key={column}>
        <h3>{fieldLabel(`contacts.${column}`, column)}</h3>
        <MarkdownView body={fields[column] ?? ""} full />
      </section>
    ));

  const sessionHeading = (session: ExportSession): string => {
    let text = formatSessionDate(session.starts_at);
    if (inExport("sessions.starts_at")) text += ", " + formatSessionTime(session.starts_at);
    if (choices.notesIncluded && session.note_title) text += " · " + session.note_title;
    return text;
  };
  const sessionFacts = (session: ExportSession): string => {
    const facts: string[] = [];
    if (inExport("sessions.duration_minutes") && session.duration_minutes !== null) {
      facts.push(t("export.doc.minutes", { count: session.duration_minutes }));
    }
    if (inExport("sessions.attendance") && session.attendance !== null) {
      facts.push(t(`attendance.${session.attendance}`));
    }
    const sessionLabels = labelNames(session.label_ids);
    if (sessionLabels !== "") facts.push(sessionLabels);
    if (session.others.length > 0) {
      facts.push(
        choices.showNames
          ? t("record.with", { names: session.others.map((other) => clientName(other)).join(", ") })
          : t("export.doc.withOthers", { count: session.others.length }),
      );
    }
    return facts.join(" · ");
  };

  const agreements: Row[] = client.consents.map((consent) => [
    t(consent.document === "contract" ? "record.contract" : "record.privacy"),
    t("export.doc.agreed", { date: formatDate(consent.agreed_at, "long") }),
  ]);
  const clientLabels = labelNames(client.label_ids);
  const orDash = (text: string) => (text.trim() === "" ? "—" : text.trim());

  let sessions: ReactNode;
  if (answer.sessions.length === 0) {
    sessions = <p className="doc-empty">{t("export.doc.noSessions")}</p>;
  } else {
    sessions = answer.sessions.map((session) => {
      const facts = sessionFacts(session);
      return (
        <div className="doc-session" key={session.id}>
          <h3>{sessionHeading(session)}</h3>
          {facts !== "" && <p className="doc-facts">{facts}</p>}
          {choices.notesIncluded &&
            (session.note.trim() !== "" ? (
              <MarkdownView body={session.note} full />
            ) : (
              <p className="doc-empty">{t("export.doc.noNote")}</p>
            ))}
        </div>
      );
    });
  }

  return (
    <article ref={documentRef} className="print-doc" lang={texts.language}>
      <header className="doc-head">
        <h1>{t("export.doc.title", { name })}</h1>
        <dl className="doc-meta">
          <div>
            <dt>{t("export.doc.prepared")}</dt>
            <dd>{dayTimeText(choices.prepared)}</dd>
          </div>
          <div>
            <dt>{t("history.facts.reason")}</dt>
            <dd>{orDash(choices.reasonText)}</dd>
          </div>
          <div>
            <dt>{t("history.facts.requestedBy")}</dt>
            <dd>{orDash(choices.requestedBy)}</dd>
          </div>
          <div>
            <dt>{t("history.facts.sentTo")}</dt>
            <dd>{orDash(choices.recipient)}</dd>
          </div>
        </dl>
      </header>
      <DocFieldsSection
        title={t("record.tabs.details")}
        rows={present([
          contactField("title"),
          contactField("first_name"),
          contactField("last_name"),
          contactField("pronouns"),
          contactField("date_of_birth"),
          fee(),
        ])}
      />
      <DocFieldsSection
        title={t("record.tabs.contact")}
        rows={present([
          ...emails,
          contactField("mobile"),
          contactField("other_phone"),
          [t("contact.address"), joined(addressParts, ", ")],
          channels,
        ])}
      />
      {client.emergency_contacts.length > 0 && (
        <section className="doc-section">
          <h2>{t("export.doc.emergency")}</h2>
          {client.emergency_contacts.map((contact) => (
            <p key={contact.id}>{emergencyText(contact)}</p>
          ))}
        </section>
      )}
      <DocFieldsSection
        title={t("record.tabs.health")}
        rows={present([contactField("gp_name"), contactField("gp_address")])}
      />
      {markdownSections}
      {(client.consents.length > 0 || client.label_ids.length > 0) && (
        <DocFieldsSection
          title={t("export.doc.agreementsLabels")}
          rows={[...agreements, [t("labels.labels"), clientLabels]]}
        />
      )}
      <section className="doc-section">
        <h2>{t("record.tabs.sessionsCount", { count: answer.sessions.length })}</h2>
        {sessions}
      </section>
      {choices.notesIncluded && answer.other_notes.length > 0 && (
        <section className="doc-section">
          <h2>{t("record.listing.notes")}</h2>
          {answer.other_notes.map((note, index) => (
            <div className="doc-session" key={index}>
              <h3>{formatDate(note.created_at, "long") + (note.title ? " · " + note.title : "")}</h3>
              <MarkdownView body={note.body} full />
            </div>
          ))}
        </section>
      )}
      {answer.timeline.length > 0 && (
        <section className="doc-section">
          <h2>{t("export.doc.otherActivity")}</h2>
          {answer.timeline.map((row, index) => (
            <p key={index}>
              <strong>{formatDate(row.occurred_at, "long")}</strong>
              {" · " + (row.summary ?? row.kind) + (row.detail ? " — " + row.detail : "")}
            </p>
          ))}
        </section>
      )}
      <footer className="doc-foot">
        <p>{t("export.doc.footer", { date: dayTimeText(choices.prepared) })}</p>
      </footer>
    </article>
  );
}
