import { act, fireEvent, render, renderHook, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { api } from "../../../src/backend/api";
import { useChangePages } from "../../../src/screens/history/useChangePages";
import { RecordHistory } from "../../../src/screens/history/RecordHistory";
import type { ChangePage, HistoryEntry } from "../../../src/screens/history/describeChange";
import { fakeBridge } from "../../support/fakeBridge";

// Rendering whole sections in jsdom is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

function entry(id: number, parts: Partial<HistoryEntry> = {}): HistoryEntry {
  return {
    id,
    at: "2026-03-02T10:00:00.000Z",
    table: "contacts",
    row_id: 1,
    action: "update",
    source: "typed",
    fields: ["city"],
    before: { city: "York" },
    after: { city: "Leeds" },
    erased: false,
    can_put_back: true,
    session: null,
    ...parts,
  };
}

/** A client history of `total` entries, ids total..1, paged as the backend does. */
function history(total: number, pageSize = 100) {
  fakeBridge.answer("client_history", (args) => {
    const before = (args.before as number | null) ?? total + 1;
    const limit = (args.limit as number | null) ?? pageSize;
    const ids: number[] = [];
    for (let id = before - 1; id >= 1 && ids.length < limit; id--) ids.push(id);
    return { entries: ids.map((id) => entry(id)), more: ids.length > 0 && ids[ids.length - 1] > 1 };
  });
}

async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

beforeEach(() => fakeBridge.install());
afterEach(() => fakeBridge.remove());

describe("RecordHistory", () => {
  it.each([
    [240, 240],
    [700, 500],
  ])("a reload after %i loaded entries asks for %i", async (total, limit) => {
    history(total);
    const fetch = (before: number | null, limit: number | null) =>
      api.clientHistory(1, before, limit) as Promise<ChangePage>;
    const { result } = renderHook(() => useChangePages(fetch));
    await settle();
    while (result.current.more) {
      act(() => result.current.showOlder());
      await settle();
    }
    expect(result.current.count).toBe(total);
    await act(() => result.current.reload());
    expect(fakeBridge.named("client_history").at(-1)!.args).toEqual({ id: 1, before: null, limit });
    expect(result.current.count).toBe(limit);
  });

  it("puts a change back, reloads and tells the owner", async () => {
    history(5, 3);
    fakeBridge.answer("client_crm_events", () => []);
    let changed = 0;
    render(<RecordHistory kind="client" id={1} clients={[]} labels={[]} onChanged={() => changed++} />);
    await settle();
    expect(screen.getByText("Showing the latest 3 changes")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Show older" }));
    await settle();
    expect(fakeBridge.named("client_history")[1].args).toEqual({ id: 1, before: 3, limit: null });
    expect(screen.getByText("Showing the latest 5 changes")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Show older" })).toBeNull();
    fireEvent.click(screen.getAllByRole("button", { name: "Undo this change" })[0]);
    await settle();
    expect(fakeBridge.named("put_back")[0].args).toEqual({ changeId: 5 });
    expect(fakeBridge.named("client_history").at(-1)!.args).toEqual({ id: 1, before: null, limit: 5 });
    expect(changed).toBe(1);
  });

  it("offers note versions but never put back on a note, and hides empty note inserts", async () => {
    fakeBridge.answer("session_history", () => ({
      entries: [
        entry(3, { table: "notes", fields: ["body"], before: { body: "Old" }, after: { body: "" } }),
        entry(2, { table: "notes", action: "insert", fields: ["body"], before: null, after: { body: "" }, can_put_back: false }),
        entry(1, { table: "sessions", fields: ["attendance", "duration_minutes"], before: { attendance: null, duration_minutes: 50 }, after: { attendance: "attended", duration_minutes: 60 } }),
      ],
      more: false,
    }));
    render(<RecordHistory kind="session" id={9} clients={[]} labels={[]} onChanged={() => {}} />);
    await settle();
    expect(screen.queryByText("Note started")).toBeNull();
    const edited = screen.getByText("Note edited").closest("li")!;
    expect(within(edited).queryByRole("button", { name: "Undo this change" })).toBeNull();
    fireEvent.click(within(edited).getByRole("button", { name: "Show this version" }));
    expect(within(edited).getByText("Empty note")).toBeTruthy();
    fireEvent.click(within(edited).getByRole("button", { name: "Restore this version" }));
    await settle();
    expect(fakeBridge.named("restore_note_version")[0].args).toEqual({ changeId: 3 });
    // Two changed fields: each named before its pair.
    const session = screen.getByText(/^Changed Attendance and Minutes/).closest("li")!;
    expect(within(session).getByText("Attendance")).toBeTruthy();
    expect(within(session).getByText("Minutes")).toBeTruthy();
    expect(screen.getByText("Showing the latest 3 changes")).toBeTruthy();
  });

  it("shows a refused put back above the list and keeps the entries", async () => {
    history(2);
    fakeBridge.answer("client_crm_events", () => []);
    fakeBridge.answer("put_back", () => {
      throw "That item isn't there any more, so its old value can't be put back.";
    });
    render(<RecordHistory kind="client" id={1} clients={[]} labels={[]} onChanged={() => {}} />);
    await settle();
    fireEvent.click(screen.getAllByRole("button", { name: "Undo this change" })[0]);
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("That item isn't there any more, so its old value can't be put back.");
    expect(screen.getAllByText("Changed Town or city")).toHaveLength(2);
  });

  it("shows stored markup as text", async () => {
    fakeBridge.answer("client_history", () => ({
      entries: [entry(1, { before: { city: "<img src=x onerror=alert(1)>" }, after: { city: "<b>Leeds</b>" } })],
      more: false,
    }));
    fakeBridge.answer("client_crm_events", () => [
      { id: 1, occurred_at: "2025-01-02T10:00:00.000Z", kind: "follow_up-call", summary: "<i>hi</i>", detail: "<script>x</script>" },
    ]);
    render(<RecordHistory kind="client" id={1} clients={[]} labels={[]} onChanged={() => {}} />);
    await settle();
    expect(document.querySelector("img, b, i, script")).toBeNull();
    expect(screen.getByText("<b>Leeds</b>")).toBeTruthy();
    expect(screen.getByText("Follow up call · <i>hi</i>")).toBeTruthy();
    expect(screen.getByText("1 entry, kept as it was", { exact: false })).toBeTruthy();
  });

  it("opens the stored copy of an export from its row", async () => {
    fakeBridge.answer("client_history", () => ({
      entries: [
        entry(1, {
          table: "exports", action: "insert", row_id: 12, fields: ["reason"], before: null, can_put_back: false,
          after: { reason: "Referral", requested_by: "GP", recipient: "Dr Lee", include_notes: 1, show_names: 0, sessions: 2 },
        }),
      ],
      more: false,
    }));
    fakeBridge.answer("export_document", (args) =>
      args.exportId === 12 ? '<article class="print-doc"><h1>Copy 12</h1><script>x()</script></article>' : null,
    );
    render(<RecordHistory kind="client" id={1} clients={[]} labels={[]} onChanged={() => {}} />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "View what was exported" }));
    await screen.findByRole("heading", { name: "Copy 12" });
    expect(screen.getByRole("dialog", { name: "What was exported" })).toBeTruthy();
    expect(document.querySelector(".export-copy script")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog", { name: "What was exported" })).toBeNull();
  });
});
