// The Today view's rules without React: the range of a day's load, merging
// meetings with sessions, the state of each row and where "now" stands.
import type { DayRange, DaySession, Meeting, TodayMeetings, TodaySessions } from "../../backend/calendar";
import { compareText } from "../../i18n/format";

/** How many days back the notes still to write reach. */
export const TO_WRITE_DAYS = 14;
/** The length a session without one counts for. */
export const DEFAULT_SESSION_MINUTES = 50;
/** The row clock and the reload period. */
export const TICK_MS = 60_000;
export const RELOAD_MS = 300_000;

export type RowKind = "todo" | "done" | "later" | "check" | "none";
export type RowAction = "open" | "add" | "choose" | "none";

export interface RowState {
  /** A text key, or a raw attendance value shown as it is. */
  text: string;
  /** Whether `text` is a key of the page texts. */
  keyed: boolean;
  kind: RowKind;
  action: RowAction;
}

export type Item = { at: string; meeting: Meeting; session?: undefined } | { at: string; session: DaySession; meeting?: undefined };

function localMidnight(time: Date, plusDays = 0): Date {
  return new Date(time.getFullYear(), time.getMonth(), time.getDate() + plusDays);
}

/** The shown day's local midnight. */
export function shownDay(now: Date, offset: number): Date {
  return localMidnight(now, offset);
}

/** The UTC times that load the day `offset` days from `now`'s date. */
export function todayRange(now: Date, offset: number): DayRange {
  const from = localMidnight(now, offset);
  const to = localMidnight(now, offset + 1);
  const since = offset === 0 ? localMidnight(now, -TO_WRITE_DAYS) : from;
  return { from: from.toISOString(), to: to.toISOString(), since: since.toISOString() };
}

export function sameLocalDate(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

function sortItems(items: Item[]): Item[] {
  // Array.prototype.sort is stable, and the meetings are put in first.
  return items.sort((a, b) => compareText(a.at, b.at));
}

/** The day list and the notes-to-write list. A session that a read meeting
 * stands for shows only through that meeting's row. */
export function mergeItems(
  sessions: TodaySessions | null,
  meetings: TodayMeetings | null,
): { day: Item[]; toWrite: Item[] } {
  const linked = new Set(meetings?.linked ?? []);
  const merge = (ms: Meeting[], ss: DaySession[]) =>
    sortItems([
      ...ms.map((meeting): Item => ({ at: meeting.starts_at, meeting })),
      ...ss.filter((s) => !linked.has(s.id)).map((session): Item => ({ at: session.starts_at, session })),
    ]);
  return {
    day: merge(meetings?.today ?? [], sessions?.sessions ?? []),
    toWrite: merge(meetings?.to_write ?? [], sessions?.to_write ?? []),
  };
}

function laterText(start: Date, now: Date): string {
  return sameLocalDate(start, now) ? "today.state.laterToday" : "today.state.upcoming";
}

const keyed = (text: string, kind: RowKind, action: RowAction): RowState => ({ text, keyed: true, kind, action });

export function meetingState(meeting: Meeting, now: Date): RowState {
  const start = new Date(meeting.starts_at);
  const after = start.getTime() > now.getTime();
  if (meeting.session) {
    if (meeting.session.has_note) return keyed("today.state.noteWritten", "done", "open");
    return keyed("today.state.noteToWrite", after ? "later" : "todo", "open");
  }
  if (meeting.cancelled) return keyed("today.state.cancelled", "none", "none");
  if (meeting.clients.length === 0) return keyed("today.state.noClient", "check", "choose");
  if (meeting.check) return keyed("today.state.checkClient", "check", "choose");
  if (after) return keyed(laterText(start, now), "later", "add");
  return keyed("today.state.noteToWrite", "todo", "add");
}

const ATTENDANCE_KEYS: Readonly<Record<string, string>> = {
  cancelled: "attendance.cancelled",
  did_not_attend: "attendance.did_not_attend",
};

export function sessionState(session: DaySession, now: Date, inToWrite = false): RowState {
  if (inToWrite) return keyed("today.state.noteToWrite", "todo", "open");
  if (session.attendance && session.attendance !== "attended") {
    const key = ATTENDANCE_KEYS[session.attendance];
    return key ? keyed(key, "none", "open") : { text: session.attendance, keyed: false, kind: "none", action: "open" };
  }
  if (session.has_note) return keyed("today.state.noteWritten", "done", "open");
  const start = new Date(session.starts_at);
  if (start.getTime() > now.getTime()) return keyed(laterText(start, now), "later", "open");
  return keyed("today.state.noteToWrite", "todo", "open");
}

export function itemState(item: Item, now: Date, inToWrite = false): RowState {
  return item.meeting ? meetingState(item.meeting, now) : sessionState(item.session, now, inToWrite);
}

/** Start and end of an item in milliseconds. */
export function itemSpan(item: Item): { start: number; end: number } {
  const start = new Date(item.at).getTime();
  if (item.meeting) return { start, end: new Date(item.meeting.ends_at).getTime() };
  const minutes = item.session.duration_minutes || DEFAULT_SESSION_MINUTES;
  return { start, end: start + minutes * 60_000 };
}

/** Where now stands in the day list: inside a current row (with the line's
 * fraction of its height), or as a separator before row `before` (the
 * list's length when every item has started). */
export type NowMark =
  | { kind: "current"; index: number; fraction: number }
  | { kind: "separator"; before: number };

export function nowMark(items: Item[], now: Date): NowMark | null {
  if (items.length === 0) return null;
  const at = now.getTime();
  let current = -1;
  items.forEach((item, index) => {
    if (item.meeting?.cancelled) return;
    const { start, end } = itemSpan(item);
    if (start <= at && end > at) current = index;
  });
  if (current >= 0) {
    const { start, end } = itemSpan(items[current]);
    const fraction = Math.min(0.92, Math.max(0.08, (at - start) / Math.max(1, end - start)));
    return { kind: "current", index: current, fraction };
  }
  const next = items.findIndex((item) => itemSpan(item).start > at);
  return { kind: "separator", before: next < 0 ? items.length : next };
}

/** The meeting's length in whole minutes, rounded; 0 when none. */
export function meetingMinutes(meeting: Meeting): number {
  const minutes = Math.round((new Date(meeting.ends_at).getTime() - new Date(meeting.starts_at).getTime()) / 60_000);
  return Number.isFinite(minutes) && minutes > 0 ? minutes : 0;
}

export interface ChooserClient {
  id: number;
  first_name: string | null;
  last_name: string | null;
  email?: string | null;
  last_session_at?: string | null;
}

export const CHOOSER_LIMIT = 8;

/** The chooser's options: the given clients first, then the others in their
 * order, each matching every typed word; at most eight. */
export function chooserOptions<T extends ChooserClient>(all: T[], first: number[], query: string): T[] {
  const words = query.toLowerCase().split(/\s+/).filter((word) => word !== "");
  const matches = (client: T) => {
    const hay = [client.first_name ?? "", client.last_name ?? "", client.email ?? ""].join(" ").toLowerCase();
    return words.every((word) => hay.includes(word));
  };
  const firstSet = new Set(first);
  const top = first.map((id) => all.find((c) => c.id === id)).filter((c): c is T => c !== undefined);
  const rest = all.filter((c) => !firstSet.has(c.id));
  return [...top, ...rest].filter(matches).slice(0, CHOOSER_LIMIT);
}
