import { beforeEach, describe, expect, it } from "vitest";

import type { ClientListRow, ClientNoteRow, ClientSessionRow } from "../../../src/backend/types";
import { setFormatSettings } from "../../../src/i18n/format";
import { filterClients } from "../../../src/screens/clients/ClientList";
import { feeHint } from "../../../src/screens/clients/DetailsTab";
import { mergeItems } from "../../../src/screens/clients/SessionsTab";

beforeEach(() => setFormatSettings({ locale: "en-GB" }));

const row = (id: number, first: string | null, last: string | null, email: string | null, labels: number[] = []): ClientListRow => ({
  id,
  first_name: first,
  last_name: last,
  pronouns: null,
  email,
  last_session_at: null,
  session_count: 0,
  label_ids: labels,
  sample: false,
});

describe("filterClients", () => {
  const rows = [
    row(1, "Zoë", "Ng", "zoe@example.org", [7]),
    row(2, null, null, null, [7, 8]),
    row(3, "Ann", "Lee", "lee.a@example.org"),
  ];
  it.each([
    ["", null, [1, 2, 3]],
    ["  ", null, [1, 2, 3]],
    [" ANN ", null, [3]],
    ["zoë ng", null, [1]],
    ["example.org", null, [1, 3]],
    // The display name takes part: the unnamed client is found by its text.
    ["unnamed", null, [2]],
    ["", 7, [1, 2]],
    ["unnamed", 7, [2]],
    ["ann", 7, []],
    ["", 9, []],
  ])("%j with label %s keeps %j", (text, label, ids) => {
    expect(filterClients(rows, text as string, label as number | null).map((r) => r.id)).toEqual(ids);
  });
});

describe("mergeItems", () => {
  const session = (id: number, at: string): ClientSessionRow => ({
    id,
    starts_at: at,
    title: null,
    duration_minutes: 50,
    attendance: "attended",
    label_ids: [],
    preview: "",
    others: [],
  });
  const note = (id: number, at: string): ClientNoteRow => ({ id, title: null, written_at: at, preview: "" });
  const sessions = [session(1, "2026-03-02T10:00:00.000Z"), session(2, "2026-03-01T10:00:00.000Z")];
  const notes = [note(5, "2026-03-02T10:00:00.000Z"), note(6, "2026-03-03T09:00:00.000Z"), note(7, "2026-02-01T09:00:00.000Z")];
  const shape = (listing: "all" | "sessions" | "notes") => mergeItems(sessions, notes, listing).map((item) => `${item.kind}${item.row.id}`);

  it("lists newest first, a session before a general note of the same time", () => {
    expect(shape("all")).toEqual(["note6", "session1", "note5", "session2", "note7"]);
  });
  it("keeps only the listing's kind", () => {
    expect(shape("sessions")).toEqual(["session1", "session2"]);
    expect(shape("notes")).toEqual(["note6", "note5", "note7"]);
  });
});

describe("feeHint", () => {
  it.each([
    ["80", "GBP", undefined, "Shown as £80."],
    ["80", "EUR", "Only for reference.", "Shown as €80. Only for reference."],
    ["£80", "GBP", "Only for reference.", "Only for reference."],
    [null, "GBP", undefined, undefined],
    ["  ", "GBP", "Only for reference.", "Only for reference."],
    ["60 (reduced)", "GBP", undefined, "Shown as 60 (reduced) GBP."],
  ])("%j in %s with hint %j", (fee, currency, hint, expected) => {
    expect(feeHint(fee, currency as string, hint as string | undefined)).toBe(expected);
  });
});
