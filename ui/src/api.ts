// One method per command the screens call, each a plain call of invoke.
// The commands of the lock, recovery-key, restore, language and about
// screens are called with invoke directly.
import { invoke } from "./bridge";

/** The form of save_export. */
export interface ExportForm {
  reason: string;
  includeNotes: boolean;
  requestedBy: string | null;
  recipient: string | null;
  showNames: boolean;
  sessions: number[];
  document: string;
  password: string;
  fileName: string;
}

export const api = {
  setAutoLockMinutes: (minutes: number) => invoke("set_auto_lock_minutes", { minutes }),
  autoLockMinutes: () => invoke<{ auto_lock_minutes: number }>("status").then((status) => status.auto_lock_minutes),
  clients: () => invoke("clients"),
  client: (id: number) => invoke("client", { id }),
  createClient: () => invoke("create_client", { firstName: null, lastName: null }),
  discardBlankClient: (id: number) => invoke("discard_blank_client", { id }),
  updateClientField: (id: number, field: string, value: string | null) =>
    invoke("update_client_field", { id, field, value }),
  binClient: (id: number, restore: boolean = false) => invoke("bin_client", { id, restore }),
  addEmail: (contactId: number, email: string) => invoke("add_email", { contactId, email }),
  updateEmail: (id: number, email: string) => invoke("update_email", { id, email }),
  removeEmail: (id: number) => invoke("remove_email", { id }),
  makeEmailPrimary: (id: number) => invoke("make_email_primary", { id }),
  addEmergencyContact: (contactId: number) => invoke("add_emergency_contact", { contactId }),
  updateEmergencyContact: (id: number, field: string, value: string | null) =>
    invoke("update_emergency_contact", { id, field, value }),
  removeEmergencyContact: (id: number) => invoke("remove_emergency_contact", { id }),
  setChannel: (contactId: number, channel: string, on: boolean) =>
    invoke("set_channel", { contactId, channel, on }),
  labels: () => invoke("labels"),
  createLabel: (name: string, appliesTo: string) => invoke("create_label", { name, appliesTo }),
  setClientLabel: (contactId: number, labelId: number, on: boolean) =>
    invoke("set_client_label", { contactId, labelId, on }),
  setSessionLabel: (sessionId: number, labelId: number, on: boolean) =>
    invoke("set_session_label", { sessionId, labelId, on }),
  labelUses: () => invoke("label_uses"),
  renameLabel: (id: number, name: string) => invoke("rename_label", { id, name }),
  recolourLabel: (id: number, colour: string) => invoke("recolour_label", { id, colour }),
  deleteLabel: (id: number) => invoke("delete_label", { id }),
  fieldReference: () => invoke("field_reference"),
  updateFieldReference: (field: string, part: string, value: string | null) =>
    invoke("update_field_reference", { field, part, value }),
  resetFieldReference: (field: string) => invoke("reset_field_reference", { field }),
  newRecordDefaults: () => invoke("new_record_defaults"),
  setSessionMinutes: (minutes: number) => invoke("set_session_minutes", { minutes }),
  setDefaultFee: (fee: string) => invoke("set_default_fee", { fee }),
  setDefaultCurrency: (currency: string) => invoke("set_default_currency", { currency }),
  sampleStatus: () => invoke("sample_status"),
  loadSampleData: () => invoke("load_sample_data"),
  removeSampleData: () => invoke("remove_sample_data"),
  clientSessions: (contactId: number) => invoke("client_sessions", { contactId }),
  createSession: (contactId: number) => invoke("create_session", { contactId }),
  session: (id: number) => invoke("session", { id }),
  updateSessionField: (id: number, field: string, value: string | null) =>
    invoke("update_session_field", { id, field, value }),
  setAttendee: (sessionId: number, contactId: number, on: boolean) =>
    invoke("set_attendee", { sessionId, contactId, on }),
  binSession: (id: number, restore: boolean = false) => invoke("bin_session", { id, restore }),
  saveNoteDraft: (id: number, body: string) => invoke("save_note_draft", { id, body }),
  commitNote: (id: number) => invoke("commit_note", { id }),
  note: (id: number) => invoke("note", { id }),
  setNoteTitle: (id: number, title: string | null) => invoke("set_note_title", { id, title }),
  clientNotes: (id: number) => invoke("client_notes", { id }),
  createGeneralNote: (client: number) => invoke("create_general_note", { client }),
  discardBlankNote: (id: number) => invoke("discard_blank_note", { id }),
  binNote: (id: number, restore: boolean = false) => invoke("bin_note", { id, restore }),
  sessionToGeneralNote: (id: number) => invoke("session_to_general_note", { id }),
  generalNoteToSession: (id: number) => invoke("general_note_to_session", { id }),
  clientNoteMatches: (id: number, query: string) => invoke("client_note_matches", { id, query }),
  clientCrmEvents: (id: number) => invoke("client_crm_events", { id }),
  search: (query: string) => invoke("search", { query }),
  clientHistory: (id: number, before: number | null, limit: number | null) =>
    invoke("client_history", { id, before, limit }),
  sessionHistory: (id: number, before: number | null, limit: number | null) =>
    invoke("session_history", { id, before, limit }),
  activity: (kinds: string[], before: number | null, limit: number | null) =>
    invoke("activity", { kinds, before, limit }),
  putBack: (changeId: number) => invoke("put_back", { changeId }),
  restoreNoteVersion: (changeId: number) => invoke("restore_note_version", { changeId }),
  bin: () => invoke("bin"),
  eraseFromBin: (kind: string, id: number) => invoke("erase_from_bin", { kind, id }),
  takeNoteOutOfBin: (id: number, client: number | null) => invoke("take_note_out_of_bin", { id, client }),
  binDays: () => invoke("bin_days"),
  setBinDays: (days: number) => invoke("set_bin_days", { days }),
  retentionReview: () => invoke("retention_review"),
  binForRetention: (ids: number[]) => invoke("bin_for_retention", { ids }),
  retentionMonths: () => invoke("retention_months"),
  setRetentionMonths: (months: number) => invoke("set_retention_months", { months }),
  keepForAYear: (ids: number[]) => invoke("keep_for_a_year", { ids }),
  stopKeeping: (id: number) => invoke("stop_keeping", { id }),
  executorStatus: () => invoke("executor_status"),
  setExecutorProvider: (provider: string | null) => invoke("set_executor_provider", { provider }),
  setExecutorLabels: (labelIds: number[]) => invoke("set_executor_labels", { labelIds }),
  setExecutorDetail: (field: string, value: string) => invoke("set_executor_detail", { field, value }),
  addExecutorList: (name: string) => invoke("add_executor_list", { name }),
  addExecutor: (listId: number, name: string) => invoke("add_executor", { listId, name }),
  renameExecutor: (id: number, name: string) => invoke("rename_executor", { id, name }),
  removeExecutor: (id: number, newPassword: boolean) => invoke("remove_executor", { id, newPassword }),
  removeExecutorList: (id: number) => invoke("remove_executor_list", { id }),
  executorPassword: (id: number) => invoke("executor_password", { id }),
  newExecutorPassword: (id: number) => invoke("new_executor_password", { id }),
  writeExecutorLists: () => invoke("write_executor_lists"),
  executorLog: () => invoke("executor_log"),
  chooseExecutorFolder: (id: number) => invoke("choose_executor_folder", { id }),
  revealExecutorFile: (id: number) => invoke("reveal_executor_file", { id }),
  clientExport: (id: number) => invoke("client_export", { id }),
  saveExport: (id: number, form: ExportForm) => invoke("save_export", { id, form }),
  exportDocument: (exportId: number) => invoke("export_document", { exportId }),
  today: (from: string, to: string, since: string) => invoke("today", { from, to, since }),
  todayMeetings: (from: string, to: string, since: string) => invoke("today_meetings", { from, to, since }),
  calendarSettings: () => invoke("calendar_settings"),
  connectCalendar: () => invoke("connect_calendar"),
  resumeCalendar: () => invoke("resume_calendar"),
  setCalendars: (ids: string[]) => invoke("set_calendars", { ids }),
  setOwnEmails: (emails: string[]) => invoke("set_own_emails", { emails }),
  addNotesForMeeting: (eventId: string, startsAt: string, endsAt: string, clients: number[], useSession: number | null = null) =>
    invoke("add_notes_for_meeting", { eventId, startsAt, endsAt, clients, useSession }),
};
