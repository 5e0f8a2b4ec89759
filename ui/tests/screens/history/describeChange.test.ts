import { afterEach, describe, expect, it } from "vitest";

import { startTexts } from "../../../src/i18n/texts";
import { formatDateTime, setFormatSettings } from "../../../src/i18n/format";
import { fieldNameText, formatSessionDate } from "../../../src/lib/naming";
import {
  changeValueText,
  crmKindText,
  describeChange,
  type ChangeContext,
  type ChangeLine,
  type HistoryEntry,
} from "../../../src/screens/history/describeChange";

const LABELS = [
  { id: 3, name: "Couples work" },
  { id: 5, name: "Assessment" },
];
const NAMES: Record<number, string> = { 7: "Ada Lovelace" };
const nameOf = (id: number) => NAMES[id] ?? "Someone";
const fieldName = (_table: string, column: string) => fieldNameText(column);

function entry(table: string, action: string, parts: Partial<HistoryEntry> = {}): HistoryEntry {
  return {
    id: 1,
    at: "2026-03-02T10:00:00.000Z",
    table,
    row_id: 12,
    action,
    source: "typed",
    fields: [],
    before: null,
    after: null,
    erased: false,
    can_put_back: false,
    session: null,
    ...parts,
  };
}

const upd = (table: string, before: Record<string, unknown>, after: Record<string, unknown>) =>
  entry(table, "update", { fields: Object.keys(after), before, after });
const setting = (action: string, key: string, before: unknown, after: unknown) =>
  entry("settings", action, {
    fields: ["value"],
    before: action === "insert" ? null : { key, value: before },
    after: action === "delete" ? null : { key, value: after },
  });

const KEPT = "2027-05-04T09:00:00.000Z";
const START = "2026-03-02T09:30:00.000Z";
const LONG = "x".repeat(100);

// [case, context, entry, expected line]
const TABLE: [string, ChangeContext, HistoryEntry, ChangeLine][] = [
  ["erased entry", "session", entry("contacts", "update", { erased: true, fields: ["first_name"] }), { text: "Erased: the content is gone for good" }],
  ["client: session added", "client", entry("sessions", "insert"), { text: "Session added" }],
  ["client: session binned", "client", upd("sessions", { deleted_at: null }, { deleted_at: START }), { text: "Session moved to the bin" }],
  ["client: session unbinned", "client", upd("sessions", { deleted_at: START }, { deleted_at: null }), { text: "Session taken out of the bin" }],
  [
    "client: session moved",
    "client",
    upd("sessions", { starts_at: START, updated_at: "a" }, { starts_at: KEPT, updated_at: "b" }),
    { text: "Session moved", detail: [{ field: "Date and time", from: formatDateTime(START), to: formatDateTime(KEPT) }] },
  ],
  ["client: joined shared session", "client", entry("session_attendees", "insert", { after: { contact_id: 7 } }), { text: "Joined a shared session" }],
  ["client: taken off a session", "client", entry("session_attendees", "delete", { before: { contact_id: 7 } }), { text: "Taken off a session" }],
  ["client added", "client", entry("contacts", "insert"), { text: "Client added" }],
  ["session created", "session", entry("sessions", "insert"), { text: "Session created" }],
  [
    "kept for a year",
    "client",
    upd("contacts", { retention_kept_until: null }, { retention_kept_until: KEPT }),
    { text: `Kept for another year, until ${formatSessionDate(KEPT)}` },
  ],
  ["back in review", "client", upd("contacts", { retention_kept_until: KEPT }, { retention_kept_until: null }), { text: "Back in the retention review" }],
  ["client binned", "client", upd("contacts", { deleted_at: null }, { deleted_at: START }), { text: "Moved to the bin" }],
  ["client unbinned", "client", upd("contacts", { deleted_at: START }, { deleted_at: null }), { text: "Taken out of the bin" }],
  [
    "one field changed",
    "client",
    upd("contacts", { first_name: "Ada" }, { first_name: "Ida" }),
    { text: "Changed First name", detail: [{ field: "First name", from: "Ada", to: "Ida" }] },
  ],
  [
    "three fields changed, bookkeeping left out",
    "client",
    entry("contacts", "update", {
      fields: ["first_name", "last_name", "updated_at", "city"],
      before: { first_name: "Ada", last_name: null, city: "" },
      after: { first_name: "Ida", last_name: "King", city: "Leeds" },
    }),
    {
      text: "Changed First name, Last name and Town or city",
      detail: [
        { field: "First name", from: "Ada", to: "Ida" },
        { field: "Last name", from: "empty", to: "King" },
        { field: "Town or city", from: "empty", to: "Leeds" },
      ],
    },
  ],
  ["only bookkeeping changed", "client", upd("contacts", { updated_at: "a" }, { updated_at: "b" }), { text: "Changed", detail: [] }],
  [
    "long value cut",
    "client",
    upd("contacts", { anything_else: "short" }, { anything_else: LONG }),
    { text: "Changed Anything else", detail: [{ field: "Anything else", from: "short", to: "x".repeat(79) + "…" }] },
  ],
  ["session binned", "session", upd("sessions", { deleted_at: null }, { deleted_at: START }), { text: "Moved to the bin" }],
  ["session unbinned", "session", upd("sessions", { deleted_at: START }, { deleted_at: null }), { text: "Taken out of the bin" }],
  [
    "session attendance changed",
    "session",
    upd("sessions", { attendance: null }, { attendance: "did_not_attend" }),
    { text: "Changed Attendance", detail: [{ field: "Attendance", from: "empty", to: "Did not attend" }] },
  ],
  ["note started", "session", entry("notes", "insert", { after: { body: "First words" } }), { text: "Note started", noteBody: "First words" }],
  ["empty note started", "session", entry("notes", "insert", { after: { body: "" } }), { text: "Note started" }],
  ["note binned", "session", upd("notes", { deleted_at: null }, { deleted_at: START }), { text: "Note moved to the bin" }],
  ["note unbinned", "session", upd("notes", { deleted_at: START }, { deleted_at: null }), { text: "Note taken out of the bin" }],
  ["note edited", "session", upd("notes", { body: "Old" }, { body: "New" }), { text: "Note edited", noteBody: "New" }],
  ["note emptied", "session", upd("notes", { body: "Old" }, { body: "" }), { text: "Note edited", noteBody: "" }],
  ["note written", "session", upd("notes", { body: "  " }, { body: "Now" }), { text: "Note written", noteBody: "Now" }],
  ["email added", "client", entry("contact_emails", "insert", { after: { email: "a@b.org" } }), { text: "Email added: a@b.org" }],
  [
    "email changed",
    "client",
    upd("contact_emails", { email: "a@b.org" }, { email: "c@d.org" }),
    { text: "Changed Email", detail: [{ field: "Email", from: "a@b.org", to: "c@d.org" }] },
  ],
  ["main email", "client", entry("contact_emails", "update", { fields: ["is_primary"], before: { is_primary: 0, email: "a@b.org" }, after: { is_primary: 1, email: "a@b.org" } }), { text: "Main email is now a@b.org" }],
  ["email removed", "client", entry("contact_emails", "delete", { before: { email: "a@b.org" } }), { text: "Email removed: a@b.org" }],
  ["emergency added", "client", entry("emergency_contacts", "insert"), { text: "Emergency contact added" }],
  [
    "emergency changed",
    "client",
    upd("emergency_contacts", { phone: "1" }, { phone: "2" }),
    { text: "Changed emergency contact Phone", detail: [{ field: "Phone", from: "1", to: "2" }] },
  ],
  [
    "emergency removed",
    "client",
    entry("emergency_contacts", "delete", { before: { name: "Bo", relationship: "Sister" } }),
    { text: "Emergency contact removed: Bo, Sister" },
  ],
  ["unnamed emergency removed", "client", entry("emergency_contacts", "delete", { before: { name: null, relationship: "" } }), { text: "Emergency contact removed: unnamed" }],
  ["channel added", "client", entry("contact_channels", "insert", { after: { channel: "sms" } }), { text: "Happy to be contacted by Text message" }],
  ["channel added, own name", "client", entry("contact_channels", "insert", { after: { channel: "facetime_imessage" } }), { text: "Happy to be contacted by FaceTime / iMessage" }],
  ["channel removed", "client", entry("contact_channels", "delete", { before: { channel: "whatsapp" } }), { text: "No longer contacted by WhatsApp" }],
  ["client label added", "client", entry("contact_labels", "insert", { after: { label_id: 3 } }), { text: "Label added: Couples work" }],
  ["session label removed", "session", entry("session_labels", "delete", { before: { label_id: 5 } }), { text: "Label removed: Assessment" }],
  ["unknown label", "client", entry("contact_labels", "delete", { before: { label_id: 99 } }), { text: "Label removed: a label" }],
  ["session: attendee added", "session", entry("session_attendees", "insert", { after: { contact_id: 7 } }), { text: "Ada Lovelace added to the session" }],
  ["session: attendee removed", "session", entry("session_attendees", "delete", { before: { contact_id: 8 } }), { text: "Someone taken off the session" }],
  [
    "record exported",
    "client",
    entry("exports", "insert", {
      row_id: 41,
      after: { reason: "Client copy", requested_by: "The client", recipient: "ada@b.org", sessions: 12, include_notes: true, show_names: true },
    }),
    {
      text: "Record exported",
      exportId: 41,
      facts: [
        ["Reason", "Client copy"],
        ["Requested by", "The client"],
        ["Sent to", "ada@b.org"],
        ["Included", "12 sessions, with notes, other people named"],
      ],
    },
  ],
  [
    "record exported, sparse",
    "client",
    entry("exports", "insert", { row_id: 42, after: { sessions: 1, include_notes: false } }),
    {
      text: "Record exported",
      exportId: 42,
      facts: [
        ["Reason", ""],
        ["Requested by", ""],
        ["Sent to", ""],
        ["Included", "1 session, without notes"],
      ],
    },
  ],
  ["agreement", "client", entry("consents", "insert"), { text: "Agreement recorded" }],
  ["label created", "session", entry("labels", "insert", { after: { name: "Online" } }), { text: "Label created: Online" }],
  [
    "label renamed",
    "session",
    upd("labels", { name: "Online" }, { name: "Remote" }),
    { text: "Changed label Online: Name", detail: [{ field: "Name", from: "Online", to: "Remote" }] },
  ],
  ["label deleted", "session", entry("labels", "delete", { before: { name: "Remote" } }), { text: "Label deleted: Remote" }],
  ["key changed", "session", setting("insert", "key_changed_at", null, "1700000000"), { text: "Database key changed" }],
  ["recovery confirmed", "session", setting("update", "recovery_key_confirmed_at", "1", "2"), { text: "Recovery key confirmed" }],
  ["setting cleared", "session", setting("delete", "executor_folder", "/x", null), { text: "Setting cleared: Executor list folder" }],
  [
    "setting first set",
    "session",
    setting("insert", "auto_lock_minutes", null, "5"),
    { text: "Setting changed: Lock after (minutes)", detail: [{ field: "Lock after (minutes)", from: "not set", to: "5" }] },
  ],
  [
    "setting changed",
    "session",
    setting("update", "bin_days", "30", "60"),
    { text: "Setting changed: Days things stay in the bin", detail: [{ field: "Days things stay in the bin", from: "30", to: "60" }] },
  ],
  [
    "unnamed setting",
    "session",
    setting("update", "calendar_own_emails", "", "a@b.org"),
    { text: "Setting changed: calendar own emails", detail: [{ field: "calendar own emails", from: "empty", to: "a@b.org" }] },
  ],
  [
    "label list setting",
    "session",
    setting("update", "executor_label_ids", "3, 9", "3"),
    {
      text: "Setting changed: Labels on executor lists",
      detail: [{ field: "Labels on executor lists", from: "Couples work (#3), deleted label (#9)", to: "Couples work (#3)" }],
    },
  ],
  [
    "label list setting emptied",
    "session",
    setting("update", "executor_label_id", "5", " , "),
    { text: "Setting changed: Label on executor lists", detail: [{ field: "Label on executor lists", from: "Assessment (#5)", to: "none" }] },
  ],
  [
    "field reference",
    "session",
    entry("field_reference", "update", { fields: ["label"], before: { field: "contacts.mobile", label: "Mobile" }, after: { field: "contacts.mobile", label: "Cell" } }),
    { text: "Field reference for Mobile: label", detail: [{ field: "label", from: "Mobile", to: "Cell" }] },
  ],
  [
    "field reference without a dot",
    "session",
    entry("field_reference", "insert", { fields: ["hint"], after: { field: "odd", hint: "h" } }),
    { text: "Field reference for odd: hint", detail: [{ field: "hint", from: "empty", to: "h" }] },
  ],
  ["executor list created", "session", entry("executor_lists", "insert"), { text: "Executor list created" }],
  [
    "executor list moved",
    "session",
    upd("executor_lists", { folder: "/a" }, { folder: "/b" }),
    { text: "Executor list moved to another folder", detail: [{ field: "folder", from: "/a", to: "/b" }] },
  ],
  ["executor list updated", "session", upd("executor_lists", { name: "a" }, { name: "b" }), { text: "Executor list updated" }],
  ["executor list removed", "session", entry("executor_lists", "delete"), { text: "Executor list removed" }],
  ["executor added", "session", entry("executors", "insert", { after: { name: "Dr Reed" } }), { text: "Dr Reed added to an executor list" }],
  [
    "executor renamed",
    "session",
    upd("executors", { name: "Dr Reed" }, { name: "Dr Reid" }),
    { text: "Executor renamed: Name", detail: [{ field: "Name", from: "Dr Reed", to: "Dr Reid" }] },
  ],
  ["executor removed", "session", entry("executors", "delete", { before: { name: "Dr Reid" } }), { text: "Dr Reid taken off an executor list" }],
  [
    "contact list saved",
    "session",
    entry("executor_list_log", "insert", { after: { event: "written", executors: "Dr Reid", file: "list.pdf", clients: 1234 } }),
    { text: "Contact list saved for Dr Reid", facts: [["File", "list.pdf"], ["Clients", "1,234"]] },
  ],
  [
    "contact list removed",
    "session",
    entry("executor_list_log", "insert", { after: { event: "removed", executors: "Dr Reid", file: "list.pdf" } }),
    { text: "Contact list removed for Dr Reid", facts: [["File", "list.pdf"]] },
  ],
  ["web form received", "session", entry("intake_submissions", "insert"), { text: "Web form received" }],
  ["web form status", "session", upd("intake_submissions", { status: "new" }, { status: "accepted" }), { text: "Web form accepted" }],
  ["web form updated", "session", upd("intake_submissions", { body: "a" }, { body: "b" }), { text: "Web form updated" }],
  ["timeline", "client", entry("timeline", "insert"), { text: "Timeline entry added" }],
  ["unknown table", "session", entry("session_calendar_links", "delete"), { text: "session calendar links deleted" }],
  ["a delete of an unnamed kind", "session", entry("consents", "delete"), { text: "consents deleted" }],
];

afterEach(async () => {
  await startTexts("en-GB");
  setFormatSettings({ locale: "en-GB" });
});

describe("describeChange in en-GB", () => {
  it.each(TABLE)("%s", (_name, context, change, expected) => {
    setFormatSettings({ locale: "en-GB" });
    expect(describeChange(change, context, nameOf, LABELS, fieldName)).toEqual(expected);
  });

  it("names attendee entries by the context", () => {
    const joined = entry("session_attendees", "insert", { after: { contact_id: 7 } });
    expect(describeChange(joined, "client", nameOf, LABELS, fieldName).text).toBe("Joined a shared session");
    expect(describeChange(joined, "session", nameOf, LABELS, fieldName).text).toBe("Ada Lovelace added to the session");
  });
});

describe("describeChange in other languages", () => {
  const some: [string, HistoryEntry, string, string][] = [
    ["client binned", upd("contacts", { deleted_at: null }, { deleted_at: START }), "In den Papierkorb gelegt", "Moved to the Trash"],
    ["two fields", upd("contacts", { first_name: "A", last_name: "B" }, { first_name: "C", last_name: "D" }), "Vorname und Nachname geändert", "Changed First name and Last name"],
    ["label added", entry("contact_labels", "insert", { after: { label_id: 3 } }), "Label hinzugefügt: Couples work", "Label added: Couples work"],
    ["erased", entry("notes", "update", { erased: true }), "Gelöscht: Der Inhalt ist endgültig weg", "Erased: the content is gone for good"],
    ["setting", setting("update", "bin_days", "30", "60"), "Einstellung geändert: Tage im Papierkorb", "Setting changed: Days things stay in the Trash"],
  ];

  it.each(some)("%s in de and en-US", async (_name, change, german, american) => {
    await startTexts("de");
    setFormatSettings({ locale: "de" });
    expect(describeChange(change, "client", nameOf, LABELS, fieldName).text).toBe(german);
    await startTexts("en-US");
    setFormatSettings({ locale: "en-US" });
    expect(describeChange(change, "client", nameOf, LABELS, fieldName).text).toBe(american);
  });

  it("writes the not-set value of a first setting in German", async () => {
    await startTexts("de");
    const line = describeChange(setting("insert", "auto_lock_minutes", null, "5"), "session", nameOf, LABELS, fieldName);
    expect(line.detail).toEqual([{ field: "Sperren nach (Minuten)", from: "nicht festgelegt", to: "5" }]);
  });
});

describe("values and imported kinds", () => {
  it.each([
    ["city", null, "empty"],
    ["city", "", "empty"],
    ["attendance", "attended", "Attended"],
    ["attendance", "late", "late"],
    ["duration_minutes", 50, "50"],
    ["anything_else", "é".repeat(80), "é".repeat(80)],
    ["anything_else", "😀".repeat(81), "😀".repeat(79) + "…"],
    ["anything_else", "<b>bold</b>", "<b>bold</b>"],
  ])("%s %j", (column, value, shown) => {
    expect(changeValueText(column, value)).toBe(shown);
  });

  it.each([
    ["call", "Phone call"],
    [" Email ", "Email"],
    ["form_filled", "Form filled in"],
    ["status-change", "Status changed"],
    ["contact-created", "Added to the CRM"],
    ["created", "Added to the CRM"],
    ["quote-sent", "Quote sent"],
    ["invoice-sent", "Invoice sent"],
    ["mail-sent", "Email sent"],
    ["follow_up-call", "Follow up call"],
    ["__--", "Entry"],
    ["", "Entry"],
  ])("imported kind %j", (kind, text) => {
    expect(crmKindText(kind)).toBe(text);
  });
});
