import { describe, expect, it } from "vitest";

import type { DaySession, Meeting } from "../../../src/backend/calendar";
import { chooserOptions, mergeItems, meetingState, nowMark, sessionState, todayRange } from "../../../src/screens/today/today";

const day = (h: number, m = 0, plus = 0) => new Date(2026, 2, 10 + plus, h, m).toISOString();

function meeting(over: Partial<Meeting> = {}): Meeting {
  return {
    event_id: "e", starts_at: day(10), ends_at: day(10, 50), title: "T", cancelled: false,
    clients: [{ id: 1, first_name: "A", last_name: "B" }], check: false, unmatched_emails: [],
    session: null, suggestion: null, call_url: null, ...over,
  };
}

function session(over: Partial<DaySession> = {}): DaySession {
  return { id: 5, starts_at: day(9), duration_minutes: 50, attendance: null, people: [], has_note: false, ...over };
}

describe("the Today view's rules", () => {
  it("asks for a day's range, with two weeks back only for today", () => {
    const now = new Date(2026, 2, 10, 10, 25);
    expect(todayRange(now, 0)).toEqual({ from: day(0), to: day(0, 0, 1), since: day(0, 0, -14) });
    expect(todayRange(now, 1)).toEqual({ from: day(0, 0, 1), to: day(0, 0, 2), since: day(0, 0, 1) });
  });

  it.each([
    ["linked with a note", meeting({ session: { id: 2, has_note: true } }), "today.state.noteWritten", "done", "open"],
    ["linked, later", meeting({ starts_at: day(11), session: { id: 2, has_note: false } }), "today.state.noteToWrite", "later", "open"],
    ["cancelled before no client", meeting({ cancelled: true, clients: [] }), "today.state.cancelled", "none", "none"],
    ["no client", meeting({ clients: [] }), "today.state.noClient", "check", "choose"],
    ["ambiguous", meeting({ check: true }), "today.state.checkClient", "check", "choose"],
    ["later today", meeting({ starts_at: day(11) }), "today.state.laterToday", "later", "add"],
    ["tomorrow", meeting({ starts_at: day(11, 0, 1) }), "today.state.upcoming", "later", "add"],
    ["started", meeting(), "today.state.noteToWrite", "todo", "add"],
  ])("a meeting %s", (_, m, text, kind, action) => {
    expect(meetingState(m, new Date(2026, 2, 10, 10, 25))).toMatchObject({ text, kind, action });
  });

  it("a session's attendance comes first, an unknown one shown as it is", () => {
    const now = new Date(2026, 2, 10, 10, 25);
    expect(sessionState(session({ attendance: "did_not_attend", has_note: true }), now).text).toBe("attendance.did_not_attend");
    expect(sessionState(session({ attendance: "late" }), now)).toMatchObject({ text: "late", keyed: false, kind: "none" });
    expect(sessionState(session({ has_note: true }), now).kind).toBe("done");
  });

  it("leaves out the sessions that meetings stand for and sorts meetings before sessions of one start", () => {
    const merged = mergeItems(
      { sessions: [session({ id: 5, starts_at: day(10) }), session({ id: 6, starts_at: day(8) })], to_write: [] },
      { reading: true, status: "full", today: [meeting({ session: { id: 7, has_note: false } }), meeting({ event_id: "x", starts_at: day(10) })], to_write: [], linked: [7, 5], problem: null },
    );
    expect(merged.day.map((item) => item.meeting?.event_id ?? item.session?.id)).toEqual([6, "e", "x"]);
  });

  it("puts now inside the current row, clamped, or as a separator; a cancelled meeting is never current", () => {
    const items = mergeItems({ sessions: [], to_write: [] }, {
      reading: true, status: "full", linked: [], to_write: [], problem: null,
      today: [meeting(), meeting({ event_id: "c", starts_at: day(10, 55), ends_at: day(11, 30), cancelled: true }), meeting({ event_id: "n", starts_at: day(11), ends_at: day(12) })],
    }).day;
    expect(nowMark(items, new Date(2026, 2, 10, 10, 25))).toEqual({ kind: "current", index: 0, fraction: 0.5 });
    expect(nowMark(items, new Date(2026, 2, 10, 10, 0, 1))).toMatchObject({ kind: "current", fraction: 0.08 });
    expect(nowMark(items, new Date(2026, 2, 10, 10, 57))).toEqual({ kind: "separator", before: 2 });
    expect(nowMark(items, new Date(2026, 2, 10, 13))).toEqual({ kind: "separator", before: 3 });
  });

  it("offers at most eight clients, the given ones first, each matching every word", () => {
    const all = Array.from({ length: 12 }, (_, i) => ({ id: i + 1, first_name: `Ann${i}`, last_name: "Lee", email: i === 3 ? "x@work.org" : null }));
    expect(chooserOptions(all, [10, 2], "").map((c) => c.id)).toEqual([10, 2, 1, 3, 4, 5, 6, 7]);
    expect(chooserOptions(all, [], "lee WORK").map((c) => c.id)).toEqual([4]);
  });
});
