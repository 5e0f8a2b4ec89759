// Shapes of the backend's answers, as far as the page reads them.

/** The answer of `status`. */
export interface Status {
  unlocked: boolean;
  database_exists: boolean;
  recovery_key_confirmed: boolean;
  key_changed_at: number | null;
  auto_lock_minutes?: number | null;
  dev_build: boolean;
  backup: { error: string | null } & Record<string, unknown>;
}

/** The database overview answered by an unlock or a restore. The page counts
 * itself unlocked exactly when it holds one. */
export type Overview = Record<string, unknown>;

/** A backup as `backups` lists it. */
export interface Backup {
  name: string;
  taken_at: number;
  bytes: number | null;
  in_cloud_only: boolean;
}

/** The payload of the "locked" event. */
export type LockReason = "sleep" | "screen_locked" | "user_switched" | "idle" | null;

/** The payload of the "locking" event: the number of the backend's request
 * for the page's handover, which `handed_over` answers. */
export type HandoverRequest = number;

/** The answer of `app_info`. */
export interface AppInfo {
  version: string;
  build: string;
  commit: string;
  changed: boolean;
  dev_build: boolean;
  macos: string;
}

/** The answer of `system_locale`. */
export interface SystemLocale {
  languages: string[];
  locale: string;
  uses_24_hour: boolean;
}

/** One row of `field_reference`. */
export interface FieldReferenceEntry {
  field: string;
  group: string;
  label: string;
  hint: string | null;
  guidance: string | null;
  example: string | null;
  in_export: boolean;
  changed: boolean;
}

/** The answer of `new_record_defaults`. */
export interface NewRecordDefaults {
  session_minutes: number;
  default_fee: string | null;
  default_currency: string;
  currency_chosen: boolean;
}

/** The colours a label can have, in the order the settings offer them. */
export const LABEL_COLOURS = ["teal", "blue", "purple", "rose", "amber", "green", "slate"] as const;
export type LabelColour = (typeof LABEL_COLOURS)[number];

/** One label of clients or of sessions, as `labels` lists it. */
export interface Label {
  id: number;
  name: string;
  colour: LabelColour | null;
  applies_to: "contact" | "session";
}

/** A client as named in a list. */
export interface PersonRef {
  id: number;
  first_name: string | null;
  last_name: string | null;
}

/** One row of `clients`. */
export interface ClientListRow extends PersonRef {
  pronouns: string | null;
  email: string | null;
  last_session_at: string | null;
  session_count: number;
  label_ids: number[];
  sample: boolean;
}

/** The record fields of a client, as `client` answers them. */
export const CLIENT_FIELDS = [
  "title", "first_name", "last_name", "pronouns", "date_of_birth", "mobile", "other_phone",
  "address_1", "address_2", "city", "county", "postcode", "country", "gp_name", "gp_address",
  "medical_notes", "anything_else", "default_fee", "fee_currency",
] as const;
export type ClientField = (typeof CLIENT_FIELDS)[number];

export interface ClientEmail {
  id: number;
  email: string;
  is_primary: boolean;
}

export interface EmergencyContact {
  id: number;
  name: string | null;
  relationship: string | null;
  phone: string | null;
}

export interface Consent {
  document: string;
  version_date: string | null;
  agreed_at: string;
}

/** The answer of `client`. */
export interface ClientDetails {
  id: number;
  fields: Record<ClientField, string | null>;
  source: string;
  created_at: string;
  updated_at: string;
  emails: ClientEmail[];
  emergency_contacts: EmergencyContact[];
  channels: string[];
  consents: Consent[];
  label_ids: number[];
}

export type Attendance = "attended" | "cancelled" | "did_not_attend";

/** One row of `client_sessions`. */
export interface ClientSessionRow {
  id: number;
  starts_at: string;
  title: string | null;
  duration_minutes: number | null;
  attendance: Attendance | null;
  label_ids: number[];
  preview: string;
  others: PersonRef[];
}

/** One row of `client_notes`. */
export interface ClientNoteRow {
  id: number;
  title: string | null;
  written_at: string;
  preview: string;
}

/** A note as `note` answers it, and as a session carries it. */
export interface NoteView {
  id: number;
  title: string | null;
  body: string;
  updated_at: string;
  draft: boolean;
}

/** The answer of `session`. */
export interface SessionRecord {
  starts_at: string;
  duration_minutes: number | null;
  attendance: Attendance | null;
  label_ids: number[];
  attendees: PersonRef[];
  note: NoteView;
}

/** The answer of `client_note_matches`. */
export interface NoteMatches {
  sessions: number[];
  notes: number[];
}

/** One session of `client_export`, oldest first. */
export interface ExportSession {
  id: number;
  starts_at: string;
  duration_minutes: number | null;
  attendance: Attendance | null;
  label_ids: number[];
  others: PersonRef[];
  note_title: string | null;
  note: string;
}

/** A general note of `client_export`. */
export interface ExportNote {
  created_at: string;
  title: string | null;
  body: string;
}

export interface ExportTimelineEntry {
  occurred_at: string;
  kind: string;
  summary: string | null;
  detail: string | null;
}

/** One logged export, as `client_export` lists them, newest first. */
export interface ExportEntry {
  id: number;
  exported_at: string;
  reason: string;
  requested_by: string;
  recipient: string;
}

/** The answer of `client_export`. */
export interface ClientExport {
  client: ClientDetails;
  sessions: ExportSession[];
  other_notes: ExportNote[];
  timeline: ExportTimelineEntry[];
  exports: ExportEntry[];
}

/** The `form` argument of `save_export`. */
export interface ExportForm {
  document: string;
  reason: string;
  requestedBy: string;
  recipient: string;
  includeNotes: boolean;
  showNames: boolean;
  sessions: number;
  password: string;
  fileName: string;
}
