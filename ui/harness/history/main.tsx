// The activity list, a client's history and the bin alone on a page, for
// their paint benchmark: the backend is a stand-in that answers at once from
// made-up entries shaped as the backend writes them; the page exposes
// mount(), which answers the milliseconds from the mount until the first
// frame that shows the list, and older(), the same for "Show older".
import { createRoot, type Root } from "react-dom/client";

import { ToastProvider } from "../../src/components/Toast";
import { startTexts } from "../../src/i18n/texts";
import { BinView } from "../../src/screens/bin/BinView";
import type { HistoryEntry } from "../../src/screens/history/describeChange";
import { HistoryView } from "../../src/screens/history/HistoryView";
import { RecordHistory } from "../../src/screens/history/RecordHistory";
import "../../src/styles/index.css";
import { fakeBridge } from "../../tests/support/fakeBridge";
import { painted } from "../painted";

const DAY = 86_400_000;
const START = Date.parse("2026-06-01T09:00:00.000Z");
const person = (id: number) => ({ id, first_name: `First${id}`, last_name: `Last${id}` });

/** Entry `id` of a change log of mixed kinds, newest has the highest id. */
function entry(id: number): HistoryEntry {
  const at = new Date(START - (100_000 - id) * 600_000).toISOString();
  const base = { id, at, row_id: id % 2000, source: id % 7 === 0 ? "sample" : "typed", erased: false, session: null };
  switch (id % 4) {
    case 0:
      return { ...base, table: "contacts", action: "update", fields: ["city", "updated_at"], before: { city: `Town ${id}` }, after: { city: `Town ${id + 1}` }, can_put_back: true, kind: "clients", client: { ...person(id % 2000), in_bin: false }, people: [] };
    case 1:
      return { ...base, table: "notes", action: "update", fields: ["body"], before: { body: "Earlier words" }, after: { body: `Session notes ${id}: **worked on** sleep and routine.` }, can_put_back: true, session: { id: id % 20000, starts_at: at, in_bin: false }, kind: "notes", client: null, people: [person(id % 2000)] };
    case 2:
      return { ...base, table: "sessions", action: "update", fields: ["attendance", "duration_minutes"], before: { attendance: null, duration_minutes: 50 }, after: { attendance: "attended", duration_minutes: 60 }, can_put_back: true, session: { id: id % 20000, starts_at: at, in_bin: false }, kind: "sessions", client: null, people: [person(id % 2000), person((id + 1) % 2000)] };
    default:
      return { ...base, table: "contact_labels", action: "insert", fields: ["label_id"], before: null, after: { contact_id: id % 2000, label_id: 3 }, can_put_back: false, kind: "clients", client: { ...person(id % 2000), in_bin: false }, people: [] };
  }
}

function page(total: number, before: number | null, limit: number | null) {
  const top = before ?? total + 1;
  const size = limit ?? 100;
  const entries: HistoryEntry[] = [];
  for (let id = top - 1; id >= 1 && entries.length < size; id--) entries.push(entry(id));
  return { entries, more: entries.length > 0 && entries[entries.length - 1].id > 1 };
}

function bin(count: number) {
  const deleted = new Date(START - 3 * DAY).toISOString();
  const third = Math.floor(count / 3);
  return {
    days: 30,
    clients: Array.from({ length: third }, (_, i) => ({ ...person(i + 1), deleted_at: deleted, solo_sessions: i % 3 })),
    sessions: Array.from({ length: third }, (_, i) => ({ id: i + 1, starts_at: deleted, deleted_at: deleted, people: [person(i + 1)] })),
    notes: Array.from({ length: count - 2 * third }, (_, i) => ({ id: i + 1, title: null, body: "A note", created_at: deleted, deleted_at: deleted, legacy_id: i, client: i % 2 ? person(i) : null })),
  };
}

const ANSWERS: Record<string, (args: Record<string, unknown>) => unknown> = {
  activity: (args) => page(100_000, args.before as number | null, args.limit as number | null),
  client_history: (args) => page(1_000, args.before as number | null, args.limit as number | null),
  client_crm_events: () => [],
  labels: () => [{ id: 3, name: "Couples work", colour: "teal", applies_to: "contact" }],
  field_reference: () => [],
  bin_days: () => 30,
  bin: () => bin(binSize),
};

let binSize = 500;

fakeBridge.install();
for (const [name, handler] of Object.entries(ANSWERS)) fakeBridge.answer(name, handler);

let root: Root | null = null;

const rows = () => document.querySelectorAll(".change-entry, .bin-row").length;

declare global {
  interface Window {
    historyHarness: { mount: (what: string) => Promise<number>; older: () => Promise<number> };
  }
}

window.historyHarness = {
  async mount(what) {
    await startTexts("en-GB");
    root?.unmount();
    document.getElementById("root")!.replaceChildren();
    root = createRoot(document.getElementById("root")!);
    const start = performance.now();
    const view =
      what === "activity" ? (
        <HistoryView onOpen={() => {}} />
      ) : what === "client" ? (
        <RecordHistory kind="client" id={1} clients={[]} labels={[]} onChanged={() => {}} />
      ) : (
        <BinView onChanged={() => {}} />
      );
    binSize = what === "empty-bin" ? 3 : 500;
    root.render(<ToastProvider>{view}</ToastProvider>);
    return (await painted(() => rows() > 0)) - start;
  },
  async older() {
    const before = rows();
    const button = [...document.querySelectorAll("button")].find((b) => b.textContent === "Show older")!;
    const start = performance.now();
    button.click();
    return (await painted(() => rows() > before)) - start;
  },
};
