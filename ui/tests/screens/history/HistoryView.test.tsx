import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { HistoryView } from "../../../src/screens/history/HistoryView";
import type { HistoryEntry } from "../../../src/screens/history/describeChange";
import { formatSessionDate } from "../../../src/lib/naming";
import { fakeBridge } from "../../support/fakeBridge";

// Rendering whole sections in jsdom is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

async function settle() {
  await act(async () => {
    for (let i = 0; i < 6; i++) await Promise.resolve();
  });
}

const START = "2026-03-02T10:00:00.000Z";
function entry(id: number, parts: Partial<HistoryEntry>): HistoryEntry {
  return {
    id,
    at: "2026-03-02T12:00:00.000Z",
    table: "contacts",
    row_id: 1,
    action: "insert",
    source: "typed",
    fields: [],
    before: null,
    after: null,
    erased: false,
    can_put_back: false,
    session: null,
    kind: "clients",
    client: null,
    people: [],
    ...parts,
  };
}

beforeEach(() => fakeBridge.install());
afterEach(() => fakeBridge.remove());

describe("HistoryView", () => {
  it("links each entry to its record, or says why it cannot", async () => {
    fakeBridge.answer("labels", () => {
      throw "locked";
    });
    fakeBridge.answer("activity", () => ({
      entries: [
        entry(7, { table: "sessions", kind: "sessions", session: { id: 40, starts_at: START, in_bin: false }, people: [{ id: 3, first_name: "Ann", last_name: "Lee" }, { id: 4, first_name: "Bo", last_name: null }] }),
        entry(6, { table: "sessions", kind: "sessions", session: { id: 41, starts_at: START, in_bin: false }, people: [] }),
        entry(5, { client: { id: 9, first_name: "Cy", last_name: "Roe", in_bin: true } }),
        entry(4, { kind: "clients" }),
        entry(3, { kind: "clients", erased: true }),
        entry(2, { table: "settings", kind: "settings", after: { key: "sample_label_ids", value: "1" } }),
        entry(1, { table: "contact_labels", kind: "clients", after: { label_id: 5 }, client: { id: 9, first_name: "Cy", last_name: "Roe", in_bin: false } }),
      ],
      more: false,
    }));
    const opened: [number, number | null][] = [];
    render(<HistoryView onOpen={(client, session) => opened.push([client, session])} />);
    await settle();
    const date = formatSessionDate(START);
    fireEvent.click(screen.getByRole("button", { name: `${date} session with Ann Lee, Bo` }));
    expect(opened).toEqual([[3, 40]]);
    expect(screen.getByText(`${date} session`)).toBeTruthy();
    expect(screen.getByText("Cy Roe · in the bin")).toBeTruthy();
    expect(screen.getAllByText("Since erased")).toHaveLength(1);
    expect(screen.queryByText(/sample label ids/)).toBeNull();
    // A failed label read names labels "a label".
    expect(screen.getByText("Label added: a label")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cy Roe" }));
    expect(opened.at(-1)).toEqual([9, null]);
  });

  it("sends the chosen kinds in the order chosen, and Everything clears them", async () => {
    fakeBridge.answer("labels", () => []);
    fakeBridge.answer("activity", () => ({ entries: [], more: false }));
    render(<HistoryView onOpen={() => {}} />);
    await settle();
    expect(screen.getByText("Nothing here yet.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Notes" }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Clients" }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Everything" }));
    await settle();
    expect(fakeBridge.named("activity").map((call) => call.args.kinds)).toEqual([[], ["notes"], ["notes", "clients"], []]);
    expect(fakeBridge.named("activity").every((call) => call.args.before === null && call.args.limit === null)).toBe(true);
  });
});
