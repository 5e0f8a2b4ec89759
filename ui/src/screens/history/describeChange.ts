// One readable line for a change-log entry, shared by a record's History tab
// and the activity list. Everything here is plain text: stored values are
// never read as markup.
import { formatDateTime, formatList, formatNumber } from "../../i18n/format";
import { channelText, formatSessionDate, valueText as textOf } from "../../lib/naming";
import { t } from "../../i18n/texts";

export interface SessionRef {
  id: number;
  starts_at: string;
  in_bin: boolean;
}

export interface PersonRef {
  id: number;
  first_name: string | null;
  last_name: string | null;
}

export interface ClientRef extends PersonRef {
  in_bin: boolean;
}

export type Values = Record<string, unknown>;

export interface HistoryEntry {
  id: number;
  at: string;
  table: string;
  row_id: number;
  action: string;
  source: string;
  fields: string[];
  before: Values | null;
  after: Values | null;
  erased: boolean;
  can_put_back: boolean;
  session: SessionRef | null;
  /** Activity entries only. */
  kind?: string;
  client?: ClientRef | null;
  people?: PersonRef[];
}

export interface ChangePage {
  entries: HistoryEntry[];
  more: boolean;
}

export interface NamedLabel {
  id: number;
  name: string;
}

export interface ChangedField {
  field: string;
  from: string;
  to: string;
}

export interface ChangeLine {
  text: string;
  detail?: ChangedField[];
  facts?: [string, string][];
  exportId?: number;
  noteBody?: string;
}

export type ChangeContext = "client" | "session";

/** Names a column of a table for the user. */
export type FieldNamer = (table: string, column: string) => string;

/** Columns that are bookkeeping, never shown as changed. */
export const NEVER_LISTED = new Set(["updated_at", "created_at", "id", "contact_id", "session_id", "legacy_id", "is_primary"]);

/** Settings keys whose changes the activity list never shows. */
export const HIDDEN_SETTINGS = new Set(["recovery_key_confirmed_for", "sample_label_ids", "migration_public_key"]);

/** The activity kinds, in the order of their filter chips. */
export const ACTIVITY_KINDS = ["clients", "sessions", "notes", "labels", "exports", "executors", "settings", "web_form"] as const;

const SOURCES = new Set(["web_form", "migration", "restore", "retention", "erasure", "system", "sample"]);

const NAMED_SETTINGS = new Set([
  "auto_lock_minutes",
  "session_minutes",
  "default_fee",
  "default_currency",
  "bin_days",
  "retention_years",
  "retention_months",
  "executor_provider",
  "executor_label_ids",
  "executor_label_id",
  "executor_folder",
  "executor_therapist_name",
  "executor_registration",
  "executor_details",
]);

const LABEL_LIST_SETTINGS = new Set(["executor_label_ids", "executor_label_id"]);

const ATTENDANCE = new Set(["attended", "cancelled", "did_not_attend"]);

const MAX_VALUE_LENGTH = 80;

/** The text shown after a line for a change source, or null. */
export function sourceText(source: string): string | null {
  return SOURCES.has(source) ? t(`history.source.${source}`) : null;
}

/** A stored value as the history shows it. */
export function changeValueText(column: string, value: unknown): string {
  if (value === null || value === undefined || value === "") return t("history.empty");
  if (column === "starts_at" && typeof value === "string") return formatDateTime(value);
  if (column === "attendance" && typeof value === "string") {
    return ATTENDANCE.has(value) ? t(`attendance.${value}`) : value;
  }
  const text = textOf(value);
  // Cut by code point so that a character outside the basic plane is never split.
  const chars = Array.from(text);
  return chars.length > MAX_VALUE_LENGTH ? chars.slice(0, MAX_VALUE_LENGTH - 1).join("") + "…" : text;
}

/** The changed fields of an entry, bookkeeping columns left out. */
export function changedFields(entry: HistoryEntry, fieldName: FieldNamer): ChangedField[] {
  const before = entry.before ?? {};
  const after = entry.after ?? {};
  return entry.fields
    .filter((column) => !NEVER_LISTED.has(column))
    .map((column) => ({
      field: fieldName(entry.table, column),
      from: changeValueText(column, before[column]),
      to: changeValueText(column, after[column]),
    }));
}

function fieldsLine(key: string, entry: HistoryEntry, fieldName: FieldNamer, values: Values = {}): ChangeLine {
  const detail = changedFields(entry, fieldName);
  const text = t(key, { ...values, fields: formatList(detail.map((d) => d.field)) }).trim();
  return { text, detail };
}

/** A label's name by id, else "a label". */
function labelName(id: unknown, labels: readonly NamedLabel[]): string {
  const found = labels.find((label) => label.id === Number(id));
  return found ? found.name : t("history.aLabel");
}

/** A stored list of label ids, as label names with their ids. */
export function labelIdsText(value: unknown, labels: readonly NamedLabel[]): string {
  const pieces = textOf(value)
    .split(",")
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
  if (pieces.length === 0) return t("history.none");
  return pieces
    .map((id) => {
      const found = labels.find((label) => String(label.id) === id);
      return found ? `${found.name} (#${id})` : t("history.deletedLabel", { id });
    })
    .join(", ");
}

function set(value: unknown): boolean {
  return value !== null && value !== undefined && value !== "";
}

function touches(entry: HistoryEntry, column: string): boolean {
  return entry.fields.includes(column);
}

/** The line of a change to the settings table. */
export function describeSettingChange(entry: HistoryEntry, labels: readonly NamedLabel[]): ChangeLine {
  const key = textOf(entry.after?.key ?? entry.before?.key);
  if (key === "key_changed_at") return { text: t("history.keyChanged") };
  if (key === "recovery_key_confirmed_at") return { text: t("history.recoveryConfirmed") };
  const name = NAMED_SETTINGS.has(key) ? t(`history.settings.${key}`) : key.replaceAll("_", " ");
  if (entry.action === "delete") return { text: t("history.settingCleared", { name }) };
  const shown = (value: unknown) =>
    LABEL_LIST_SETTINGS.has(key) ? labelIdsText(value, labels) : changeValueText("value", value);
  const from = entry.action === "insert" ? t("history.notSet") : shown(entry.before?.value);
  return { text: t("history.settingChanged", { name }), detail: [{ field: name, from, to: shown(entry.after?.value) }] };
}

function binLine(entry: HistoryEntry, binned: string, unbinned: string): ChangeLine {
  return { text: t(set(entry.after?.deleted_at) ? binned : unbinned) };
}

function pastTense(action: string): string {
  switch (action) {
    case "insert":
      return "inserted";
    case "update":
      return "updated";
    case "delete":
      return "deleted";
    default:
      return action;
  }
}

function sessionCountText(count: unknown): string {
  return t("clients.sessions", { count: typeof count === "number" ? count : 0 });
}

function exportLine(entry: HistoryEntry): ChangeLine {
  const after = entry.after ?? {};
  const included = [
    sessionCountText(after.sessions),
    t(after.include_notes ? "history.facts.withNotes" : "history.facts.withoutNotes"),
    ...(after.show_names ? [t("history.facts.othersNamed")] : []),
  ].join(", ");
  return {
    text: t("history.exported"),
    exportId: entry.row_id,
    facts: [
      [t("history.facts.reason"), textOf(after.reason)],
      [t("history.facts.requestedBy"), textOf(after.requested_by)],
      [t("history.facts.sentTo"), textOf(after.recipient)],
      [t("history.facts.included"), included],
    ],
  };
}

function contactListLine(entry: HistoryEntry): ChangeLine {
  const after = entry.after ?? {};
  const names = textOf(after.executors);
  const facts: [string, string][] = [[t("history.facts.file"), textOf(after.file)]];
  if (typeof after.clients === "number") facts.push([t("nav.clients"), formatNumber(after.clients)]);
  return {
    text: t(after.event === "removed" ? "history.contactListRemoved" : "history.contactListSaved", { names }),
    facts,
  };
}

function fieldReferenceName(entry: HistoryEntry, fieldName: FieldNamer): string {
  const id = textOf(entry.after?.field ?? entry.before?.field);
  const dot = id.indexOf(".");
  return dot < 0 ? id : fieldName(id.slice(0, dot), id.slice(dot + 1));
}

function emergencyName(before: Values): string {
  const parts = [textOf(before.name), textOf(before.relationship)].filter((part) => part !== "");
  return parts.length > 0 ? parts.join(", ") : t("history.unnamed");
}

/**
 * The line of one change-log entry. `context` is "client" in a client's
 * History tab, else "session"; `nameOf` names an attendee by client id.
 */
export function describeChange(
  entry: HistoryEntry,
  context: ChangeContext,
  nameOf: (clientId: number) => string,
  labels: readonly NamedLabel[],
  fieldName: FieldNamer,
): ChangeLine {
  if (entry.erased) return { text: t("history.erased") };
  const before = entry.before ?? {};
  const after = entry.after ?? {};
  const { table, action } = entry;

  if (context === "client") {
    if (table === "sessions" && action === "insert") return { text: t("history.sessionAdded") };
    if (table === "sessions" && action === "update") {
      if (touches(entry, "deleted_at")) return binLine(entry, "history.sessionBinned", "history.sessionUnbinned");
      return { text: t("history.sessionMoved"), detail: changedFields(entry, fieldName) };
    }
    if (table === "session_attendees" && action === "insert") return { text: t("history.joinedShared") };
    if (table === "session_attendees" && action === "delete") return { text: t("history.takenOffSession") };
  }

  switch (`${table}:${action}`) {
    case "contacts:insert":
      return { text: t("history.clientAdded") };
    case "sessions:insert":
      return { text: t("history.sessionCreated") };
    case "contacts:update":
      if (touches(entry, "retention_kept_until")) {
        return set(after.retention_kept_until)
          ? { text: t("history.keptUntil", { date: formatSessionDate(textOf(after.retention_kept_until)) }) }
          : { text: t("history.backInReview") };
      }
      if (touches(entry, "deleted_at")) return binLine(entry, "history.movedToBin", "history.takenOutOfBin");
      return fieldsLine("history.changed", entry, fieldName);
    case "sessions:update":
      if (touches(entry, "deleted_at")) return binLine(entry, "history.movedToBin", "history.takenOutOfBin");
      return fieldsLine("history.changed", entry, fieldName);
    case "notes:insert": {
      const line: ChangeLine = { text: t("history.noteStarted") };
      if (typeof after.body === "string" && after.body !== "") line.noteBody = after.body;
      return line;
    }
    case "notes:update": {
      if (touches(entry, "deleted_at")) return binLine(entry, "history.noteBinned", "history.noteUnbinned");
      const edited = typeof before.body === "string" && before.body.trim() !== "";
      const line: ChangeLine = { text: t(edited ? "history.noteEdited" : "history.noteWritten") };
      if (typeof after.body === "string") line.noteBody = after.body;
      return line;
    }
    case "contact_emails:insert":
      return { text: t("history.emailAdded", { email: textOf(after.email) }) };
    case "contact_emails:update":
      if (touches(entry, "email")) return fieldsLine("history.changed", entry, fieldName);
      return { text: t("history.mainEmail", { email: textOf(after.email) }) };
    case "contact_emails:delete":
      return { text: t("history.emailRemoved", { email: textOf(before.email) }) };
    case "emergency_contacts:insert":
      return { text: t("history.emergencyAdded") };
    case "emergency_contacts:update":
      return fieldsLine("history.emergencyChanged", entry, fieldName);
    case "emergency_contacts:delete":
      return { text: t("history.emergencyRemoved", { name: emergencyName(before) }) };
    case "contact_channels:insert":
      return { text: t("history.channelAdded", { channel: channelText(after.channel) }) };
    case "contact_channels:delete":
      return { text: t("history.channelRemoved", { channel: channelText(before.channel) }) };
    case "contact_labels:insert":
    case "session_labels:insert":
      return { text: t("history.labelAdded", { label: labelName(after.label_id, labels) }) };
    case "contact_labels:delete":
    case "session_labels:delete":
      return { text: t("history.labelRemoved", { label: labelName(before.label_id, labels) }) };
    case "session_attendees:insert":
      return { text: t("history.personAdded", { name: nameOf(Number(after.contact_id)) }) };
    case "session_attendees:delete":
      return { text: t("history.personRemoved", { name: nameOf(Number(before.contact_id)) }) };
    case "exports:insert":
      return exportLine(entry);
    case "consents:insert":
      return { text: t("history.agreement") };
    case "labels:insert":
      return { text: t("history.labelCreated", { name: textOf(after.name) }) };
    case "labels:update":
      return fieldsLine("history.labelChanged", entry, fieldName, { name: textOf(before.name) });
    case "labels:delete":
      return { text: t("history.labelDeleted", { name: textOf(before.name) }) };
    case "field_reference:insert":
    case "field_reference:update":
      return fieldsLine("history.fieldRefChanged", entry, fieldName, { name: fieldReferenceName(entry, fieldName) });
    case "executor_lists:insert":
      return { text: t("history.executorListCreated") };
    case "executor_lists:update":
      if (touches(entry, "folder")) return { text: t("history.executorListMoved"), detail: changedFields(entry, fieldName) };
      return { text: t("history.executorListUpdated") };
    case "executor_lists:delete":
      return { text: t("history.executorListRemoved") };
    case "executors:insert":
      return { text: t("history.executorAdded", { name: textOf(after.name) }) };
    case "executors:update":
      return fieldsLine("history.executorRenamed", entry, fieldName);
    case "executors:delete":
      return { text: t("history.executorRemoved", { name: textOf(before.name) }) };
    case "executor_list_log:insert":
      return contactListLine(entry);
    case "intake_submissions:insert":
      return { text: t("history.webFormReceived") };
    case "intake_submissions:update":
      if (touches(entry, "status")) return { text: t("history.webFormStatus", { status: textOf(after.status) }) };
      return { text: t("history.webFormUpdated") };
    case "timeline:insert":
      return { text: t("history.timelineAdded") };
  }
  if (table === "settings") return describeSettingChange(entry, labels);
  return { text: `${table.replaceAll("_", " ")} ${pastTense(action)}` };
}

/** The line's text of an imported entry's kind from the earlier system. */
export function crmKindText(kind: string | null | undefined): string {
  const key = (kind ?? "").trim().toLowerCase();
  const known: Record<string, string> = {
    call: "history.crm.call",
    email: "history.crm.email",
    "form-filled": "history.crm.formFilled",
    form_filled: "history.crm.formFilled",
    "status-change": "history.crm.statusChanged",
    status_change: "history.crm.statusChanged",
    "contact-created": "history.crm.created",
    created: "history.crm.created",
    "quote-sent": "history.crm.quoteSent",
    "invoice-sent": "history.crm.invoiceSent",
    "mail-sent": "history.crm.mailSent",
  };
  if (Object.hasOwn(known, key)) return t(known[key]);
  const words = key.replace(/[_-]+/g, " ").trim();
  if (words === "") return t("history.crm.entry");
  const first = String.fromCodePoint(words.codePointAt(0)!);
  return first.toUpperCase() + words.slice(first.length);
}
