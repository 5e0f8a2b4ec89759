import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { startTexts, t } from "../../../src/i18n/texts";
import { SEARCH_DELAY_MS, SearchView, type SearchAnswer } from "../../../src/screens/search/SearchView";

beforeAll(() => startTexts("en-GB"));
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** A search command whose answers the test hands out one by one. */
function heldSearch() {
  const asked: { query: string; answer: (value: SearchAnswer) => void; fail: (text: string) => void }[] = [];
  const search = vi.fn(
    (query: string) =>
      new Promise<SearchAnswer>((answer, fail) => asked.push({ query, answer, fail: (text) => fail(text) })),
  );
  return { search, asked };
}

const client = (id: number, first: string, email: string | null = null) => ({ id, first_name: first, last_name: "Doe", email });
const note = (id: number, body: string, extra: Partial<SearchAnswer["notes"][number]> = {}) => ({
  note_id: id,
  session_id: 100 + id,
  contact_id: 1,
  starts_at: "2026-03-02T10:00:00.000Z",
  people: [{ id: 1, first_name: "Ann", last_name: "Doe" }],
  body,
  ...extra,
});

function type(text: string) {
  fireEvent.change(screen.getByRole("searchbox"), { target: { value: text } });
}

async function answer(entry: { answer: (value: SearchAnswer) => void }, value: SearchAnswer) {
  await act(async () => entry.answer(value));
}

describe("SearchView", () => {
  it("sends one request for quick typing, and only the newest answer is shown", async () => {
    const { search, asked } = heldSearch();
    render(<SearchView onOpen={() => {}} search={search} />);
    expect(document.activeElement).toBe(screen.getByRole("searchbox"));
    expect(screen.getByText(t("search.start"))).toBeTruthy();

    type("a");
    await act(() => vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS - 1));
    type("an");
    await act(() => vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS - 1));
    type(" ann ");
    await act(() => vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS));
    expect(asked.map((request) => request.query)).toEqual(["ann"]);

    type("anne");
    await act(() => vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS));
    await answer(asked[1], { clients: [client(2, "Anne")], notes: [] });
    // The answer to "ann" comes late and is ignored.
    await answer(asked[0], { clients: [client(1, "Ann")], notes: [] });
    expect(screen.getByText("Anne Doe")).toBeTruthy();
    expect(screen.queryByText("Ann Doe")).toBeNull();
  });

  it("clears the answer at once when the input is emptied, and a late answer stays away", async () => {
    const { search, asked } = heldSearch();
    render(<SearchView onOpen={() => {}} search={search} />);
    type("ann");
    await act(() => vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS));
    type("  ");
    await answer(asked[0], { clients: [client(1, "Ann")], notes: [] });
    expect(screen.queryByText("Ann Doe")).toBeNull();
    expect(screen.getByText(t("search.start"))).toBeTruthy();
  });

  it("shows a failure above the previous answer", async () => {
    const { search, asked } = heldSearch();
    render(<SearchView onOpen={() => {}} search={search} />);
    type("ann");
    await act(() => vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS));
    await answer(asked[0], { clients: [client(1, "Ann")], notes: [] });
    type("anna");
    await act(() => vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS));
    await act(async () => asked[1].fail("Orrimel is locked."));
    expect(screen.getByRole("alert").textContent).toBe("Orrimel is locked.");
    expect(screen.getByText("Ann Doe")).toBeTruthy();
  });

  it("says when nothing was found", async () => {
    const { search, asked } = heldSearch();
    render(<SearchView onOpen={() => {}} search={search} />);
    type("  zebra ");
    await act(() => vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS));
    await answer(asked[0], { clients: [], notes: [] });
    expect(screen.getByText(t("search.none", { query: "zebra" }))).toBeTruthy();
  });

  it.each([60, 59])("counts %d note hits after the heading", async (count) => {
    const { search, asked } = heldSearch();
    render(<SearchView onOpen={() => {}} search={search} />);
    type("sleep");
    await act(() => vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS));
    await answer(asked[0], { clients: [], notes: Array.from({ length: count }, (_, i) => note(i + 1, "sleep")) });
    const section = screen.getByRole("region", { name: t("search.notesFound") });
    expect(within(section).getByRole("heading").textContent).toBe(
      `${t("search.sessionNotes")} · ${t("search.newest", { count })}`,
    );
    expect(within(section).getAllByRole("button")).toHaveLength(count);
  });

  it("opens a client, a session note with its session, and nothing for a note without a client", async () => {
    const { search, asked } = heldSearch();
    const onOpen = vi.fn();
    render(<SearchView onOpen={onOpen} search={search} />);
    type("sleep");
    await act(() => vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS));
    await answer(asked[0], {
      clients: [client(5, "Sam", "sam@example.org")],
      notes: [
        note(1, "We talked about **sleep**."),
        note(2, "General <script> sleep", { session_id: null, starts_at: null, people: [], contact_id: 5 }),
        note(3, "orphan sleep", { contact_id: null }),
      ],
    });
    const clients = screen.getByRole("region", { name: t("search.clientsFound") });
    expect(clients.textContent).toContain("sam@example.org");
    fireEvent.click(within(clients).getByRole("button"));
    const [first, general, orphan] = within(screen.getByRole("region", { name: t("search.notesFound") })).getAllByRole("button");
    expect(first.querySelector("mark")!.textContent).toBe("sleep");
    expect(first.textContent).toContain("Ann Doe");
    expect(general.textContent).toContain(t("session.tabs.note"));
    expect(general.querySelector("script")).toBeNull();
    fireEvent.click(first);
    fireEvent.click(general);
    fireEvent.click(orphan);
    expect(onOpen.mock.calls).toEqual([
      [5, null],
      [1, 101],
      [5, null],
    ]);
  });
});
