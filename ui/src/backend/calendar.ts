// Commands of the calendar: the day's sessions and meetings, notes for a
// meeting, and the calendar settings.
import { invoke } from "./bridge";
import type { Attendance, PersonRef } from "./types";

/** A session of the shown day or one still without a note. */
export interface DaySession {
  id: number;
  starts_at: string;
  duration_minutes: number | null;
  attendance: Attendance | string | null;
  people: PersonRef[];
  has_note: boolean;
}

export interface TodaySessions {
  sessions: DaySession[];
  to_write: DaySession[];
}

/** One occurrence read from the calendar, matched to clients and sessions.
 * Its title, e-mail addresses and link are outside input: shown as text. */
export interface Meeting {
  event_id: string;
  starts_at: string;
  ends_at: string;
  title: string | null;
  cancelled: boolean;
  clients: PersonRef[];
  check: boolean;
  unmatched_emails: string[];
  session: { id: number; has_note: boolean } | null;
  suggestion: { id: number; starts_at: string } | null;
  call_url: string | null;
}

export type CalendarAccess = "not_determined" | "restricted" | "denied" | "full" | "write_only";
export type CalendarProblem = "paused" | "failed" | null;

export interface TodayMeetings {
  reading: boolean;
  status: CalendarAccess | string;
  today: Meeting[];
  to_write: Meeting[];
  linked: number[];
  problem: CalendarProblem;
}

export interface CalendarInfo {
  id: string;
  title: string;
  account: string | null;
}

export interface CalendarSettings {
  status: CalendarAccess | string;
  calendars: CalendarInfo[];
  chosen: string[];
  own_emails: string[];
  problem: CalendarProblem;
}

/** The three UTC times of a day's load. */
export interface DayRange {
  from: string;
  to: string;
  since: string;
}

export const calendarApi = {
  today: (from: string, to: string, since: string) => invoke<TodaySessions>("today", { from, to, since }),
  todayMeetings: (from: string, to: string, since: string) =>
    invoke<TodayMeetings>("today_meetings", { from, to, since }),
  addNotesForMeeting: (eventId: string, startsAt: string, endsAt: string, clients: number[], useSession: number | null) =>
    invoke<number>("add_notes_for_meeting", { eventId, startsAt, endsAt, clients, useSession }),
  calendarSettings: () => invoke<CalendarSettings>("calendar_settings"),
  connectCalendar: () => invoke<CalendarSettings>("connect_calendar"),
  resumeCalendar: () => invoke<CalendarSettings>("resume_calendar"),
  setCalendars: (ids: string[]) => invoke("set_calendars", { ids }),
  setOwnEmails: (emails: string[]) => invoke<string[]>("set_own_emails", { emails }),
};
