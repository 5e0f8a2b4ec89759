// The Today view alone on a page, for its paint benchmark: the backend is a
// stand-in that answers at once with a full day (30 meetings across the
// day, 10 sessions, 40 items still to write) or an empty one; mount()
// answers the milliseconds from the mount until the first frame that shows
// the rows.
import { createRoot, type Root } from "react-dom/client";

import type { DaySession, Meeting } from "../../src/backend/calendar";
import { startTexts } from "../../src/i18n/texts";
import { TodayView } from "../../src/screens/today/TodayView";
import "../../src/styles/index.css";
import { fakeBridge } from "../../tests/support/fakeBridge";
import { painted } from "../painted";

const MINUTE = 60_000;
const person = (id: number) => ({ id, first_name: `First${id}`, last_name: `Last${id}` });
let full = true;

function midnight(plusDays = 0): number {
  const now = new Date();
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + plusDays).getTime();
}

function meeting(i: number, start: number): Meeting {
  return {
    event_id: `event-${i}`,
    starts_at: new Date(start).toISOString(),
    ends_at: new Date(start + 50 * MINUTE).toISOString(),
    title: `Meeting ${i}`,
    cancelled: i % 11 === 0,
    clients: i % 5 === 0 ? [] : [person(i)],
    check: i % 7 === 0,
    unmatched_emails: i % 5 === 0 ? [`someone${i}@example.org`] : [],
    session: i % 3 === 0 ? { id: 10_000 + i, has_note: i % 2 === 0 } : null,
    suggestion: null,
    call_url: i % 4 === 0 ? `https://zoom.us/j/${i}` : null,
  };
}

function session(i: number, start: number): DaySession {
  return {
    id: i,
    starts_at: new Date(start).toISOString(),
    duration_minutes: 50,
    attendance: i % 6 === 0 ? "cancelled" : null,
    people: [person(i), person(i + 1)],
    has_note: i % 2 === 0,
  };
}

function answer(name: string): unknown {
  const day = midnight();
  if (name === "today") {
    if (!full) return { sessions: [], to_write: [] };
    return {
      sessions: Array.from({ length: 10 }, (_, i) => session(i + 1, day + (7 * 60 + 25 * i) * MINUTE)),
      to_write: Array.from({ length: 20 }, (_, i) => session(100 + i, midnight(-1 - (i % 13)) + 9 * 60 * MINUTE)),
    };
  }
  if (name === "today_meetings") {
    if (!full) return { reading: true, status: "full", today: [], to_write: [], linked: [], problem: null };
    return {
      reading: true,
      status: "full",
      today: Array.from({ length: 30 }, (_, i) => meeting(i + 1, day + (7 * 60 + 25 * i) * MINUTE)),
      to_write: Array.from({ length: 20 }, (_, i) => meeting(200 + i, midnight(-1 - (i % 13)) + 11 * 60 * MINUTE)),
      linked: [],
      problem: null,
    };
  }
  return null;
}

fakeBridge.install();
for (const name of ["today", "today_meetings"]) fakeBridge.answer(name, () => answer(name));

let root: Root | null = null;

declare global {
  interface Window {
    todayHarness: { mount: (day: "full" | "empty") => Promise<number> };
  }
}

window.todayHarness = {
  async mount(day) {
    await startTexts("en-GB");
    root?.unmount();
    document.getElementById("root")!.replaceChildren();
    root = createRoot(document.getElementById("root")!);
    full = day === "full";
    const start = performance.now();
    root.render(<TodayView onOpen={() => {}} onOpenCalendarSettings={() => {}} />);
    const expected = full ? 40 : 0;
    return (
      (await painted(
        () =>
          document.querySelector(".today-summary") !== null &&
          document.querySelectorAll(".today-section:first-of-type .today-row").length === expected,
      )) - start
    );
  },
};
