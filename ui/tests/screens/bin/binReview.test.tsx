import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ToastProvider } from "../../../src/components/Toast";
import { DAY_MS, MONTH_MS, daysLeftText, monthsAgoText } from "../../../src/screens/bin/binTexts";
import { BinView } from "../../../src/screens/bin/BinView";
import { ReviewView, type ReviewAnswer } from "../../../src/screens/bin/ReviewView";
import { fakeBridge } from "../../support/fakeBridge";

// Rendering whole sections in jsdom is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

const NOW = new Date("2026-06-01T12:00:00.000Z");
const ago = (ms: number) => new Date(NOW.getTime() - ms).toISOString();

async function settle() {
  await act(async () => {
    for (let i = 0; i < 6; i++) await Promise.resolve();
  });
}

beforeEach(() => fakeBridge.install());
afterEach(() => fakeBridge.remove());

describe("time texts", () => {
  it.each([
    [0, 30, "30 days left"],
    [29.5 * DAY_MS, 30, "1 day left"],
    [30 * DAY_MS, 30, "Erased next time you unlock"],
    [45 * DAY_MS, 30, "Erased next time you unlock"],
  ])("binned %i ms ago in a bin of %i days", (ms, days, text) => {
    expect(daysLeftText(ago(ms), days, NOW)).toBe(text);
  });

  it.each([
    [13 * MONTH_MS, "last year"],
    [40 * DAY_MS, "last month"],
    [7 * MONTH_MS, "7 months ago"],
    [30 * MONTH_MS, "2 years ago"],
  ])("%i ms ago", (ms, text) => {
    expect(monthsAgoText(ago(ms), NOW)).toBe(text);
  });
});

const person = (id: number, first: string) => ({ id, first_name: first, last_name: "Doe" });

describe("BinView", () => {
  it("lists the three kinds with their facts and names the erase dialog's extra text", async () => {
    fakeBridge.answer("bin", () => ({
      days: 30,
      clients: [{ ...person(1, "Ann"), deleted_at: new Date().toISOString(), solo_sessions: 2 }],
      sessions: [{ id: 5, starts_at: "2026-03-02T10:00:00.000Z", deleted_at: new Date().toISOString(), people: [] }],
      notes: [{ id: 8, title: null, body: "", created_at: "2025-01-02T10:00:00.000Z", deleted_at: new Date().toISOString(), legacy_id: 44, client: null }],
    }));
    render(
      <ToastProvider>
        <BinView onChanged={() => {}} />
      </ToastProvider>,
    );
    await settle();
    expect(screen.getByText(/30 days left · 2 sessions go with them/)).toBeTruthy();
    expect(screen.getByText(/nobody · 30 days left/)).toBeTruthy();
    expect(screen.getByText(/no client · old CRM #44/)).toBeTruthy();
    expect(screen.getByRole("button", { name: "Attach to a client…" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Read" }));
    expect(screen.getByText("No note text")).toBeTruthy();
    fireEvent.click(screen.getAllByRole("button", { name: "Erase now…" })[0]);
    expect(
      screen.getByText(
        "Their 2 sessions with nobody else, and the notes, are erased too. Sessions shared with other clients stay with those clients.",
      ),
    ).toBeTruthy();
  });

  it("keeps the erase dialog open with the text of a refused owner check", async () => {
    fakeBridge.answer("bin", () => ({
      days: 30,
      clients: [{ ...person(1, "Ann"), deleted_at: new Date().toISOString(), solo_sessions: 0 }],
      sessions: [],
      notes: [],
    }));
    fakeBridge.answer("erase_from_bin", () => {
      throw "Unlock was cancelled.";
    });
    render(
      <ToastProvider>
        <BinView onChanged={() => {}} />
      </ToastProvider>,
    );
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Erase now…" }));
    expect(screen.getByText("Sessions shared with other clients stay with those clients.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Erase permanently" }));
    await settle();
    expect(screen.getByRole("alertdialog").textContent).toContain("Unlock was cancelled.");
    expect(fakeBridge.named("erase_from_bin")[0].args).toEqual({ kind: "client", id: 1 });
  });
});

describe("AttachNoteDialog", () => {
  it("finds clients by name or e-mail, lists at most 50, and attaches to the chosen one", async () => {
    const created = "2025-01-02T10:00:00.000Z";
    fakeBridge.answer("bin", () => ({
      days: 30,
      clients: [],
      sessions: [],
      notes: [{ id: 8, title: " Old notes ", body: "x", created_at: created, deleted_at: new Date().toISOString(), legacy_id: null, client: null }],
    }));
    fakeBridge.answer("clients", () =>
      Array.from({ length: 60 }, (_, i) => ({ ...person(i + 1, `Ann${i + 1}`), email: i === 59 ? "zed@example.org" : null })),
    );
    fakeBridge.answer("take_note_out_of_bin", () => null);
    render(
      <ToastProvider>
        <BinView onChanged={() => {}} />
      </ToastProvider>,
    );
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Attach to a client…" }));
    await settle();
    expect(screen.getByRole("heading", { name: "Attach “Old notes” to a client" })).toBeTruthy();
    expect(screen.getAllByRole("option")).toHaveLength(50);
    expect((screen.getByRole("button", { name: "Attach" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByRole("searchbox", { name: "Find a client" }), { target: { value: " ZED@ " } });
    expect(screen.getAllByRole("option")).toHaveLength(1);
    fireEvent.click(screen.getByRole("option"));
    fireEvent.click(screen.getByRole("button", { name: "Attach to Ann60 Doe" }));
    await settle();
    expect(fakeBridge.named("take_note_out_of_bin")[0].args).toEqual({ id: 8, client: 60 });
    expect(screen.getByRole("status").textContent).toContain("Old notes is now a");
    expect(fakeBridge.named("clients")).toHaveLength(1);
  });
});

describe("ReviewView", () => {
  const due = (id: number, first: string) => ({
    ...person(id, first),
    last_session_at: null,
    since: "2018-01-01T00:00:00.000Z",
    session_count: 0,
    sample: false,
  });

  it("keeps three for a year and undoes them in the order chosen", async () => {
    let answer: ReviewAnswer = { months: 84, clients: [due(1, "Ann"), due(2, "Bo"), due(3, "Cy")], kept: [] };
    fakeBridge.answer("retention_review", () => answer);
    fakeBridge.answer("keep_for_a_year", (args) => (args.ids as number[]).length);
    render(
      <ToastProvider>
        <ReviewView onOpen={() => {}} onOpenRetentionSettings={() => {}} onChanged={() => {}} />
      </ToastProvider>,
    );
    await settle();
    expect(screen.getByText(/more than 7 years ago/)).toBeTruthy();
    for (const name of ["Cy Doe", "Ann Doe", "Bo Doe"]) fireEvent.click(screen.getByRole("checkbox", { name: `Choose ${name}` }));
    expect(screen.getByText("3 of 3 chosen")).toBeTruthy();
    answer = { ...answer, clients: [] };
    fireEvent.click(screen.getByRole("button", { name: "Keep for another year" }));
    await settle();
    expect(fakeBridge.named("keep_for_a_year")[0].args).toEqual({ ids: [3, 1, 2] });
    expect(screen.getByText("3 clients kept for another year.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    await settle();
    expect(fakeBridge.named("stop_keeping").map((call) => call.args.id)).toEqual([3, 1, 2]);
  });

  it("keeps chosen only the clients a reload still lists", async () => {
    const cy = { ...person(3, "Cy"), kept_until: "2027-01-01T00:00:00.000Z" };
    let answer: ReviewAnswer = { months: 18, clients: [due(1, "Ann"), due(2, "Bo")], kept: [cy] };
    fakeBridge.answer("retention_review", () => answer);
    fakeBridge.answer("stop_keeping", () => null);
    render(
      <ToastProvider>
        <ReviewView onOpen={() => {}} onOpenRetentionSettings={() => {}} onChanged={() => {}} />
      </ToastProvider>,
    );
    await settle();
    expect(screen.getByText(/more than 1 year and 6 months ago/)).toBeTruthy();
    fireEvent.click(screen.getByRole("checkbox", { name: "Choose Ann Doe" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Choose Bo Doe" }));
    expect(screen.getByRole("button", { name: "Move 2 to bin…" })).toBeTruthy();
    answer = { months: 18, clients: [due(2, "Bo"), due(3, "Cy")], kept: [] };
    fireEvent.click(screen.getByRole("button", { name: "Show 1 client kept for another year" }));
    fireEvent.click(screen.getByRole("button", { name: "Review now" }));
    await settle();
    expect(fakeBridge.named("stop_keeping")[0].args).toEqual({ id: 3 });
    expect(screen.getByText("Cy Doe is back in Review.")).toBeTruthy();
    expect(screen.getByText("1 of 2 chosen")).toBeTruthy();
    expect((screen.getByRole("checkbox", { name: "Choose Bo Doe" }) as HTMLInputElement).checked).toBe(true);
  });
});
