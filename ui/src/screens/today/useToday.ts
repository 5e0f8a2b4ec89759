// The today view's data: the clock, the shown day, the day's sessions and
// meetings, read again each five minutes, at a new date and on request; only
// the newest read's answers are shown.
import { useCallback, useEffect, useState } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { TodayMeetings, TodaySessions } from "../../backend/calendar";
import { useLatest } from "../../state/loaded";
import { RELOAD_MS, TICK_MS, todayRange } from "./today";

export interface Today {
  /** The time now, to the minute. */
  now: Date;
  /** The shown day, in days from today. */
  offset: number;
  setOffset: (offset: number | ((was: number) => number)) => void;
  sessions: TodaySessions | null;
  meetings: TodayMeetings | null;
  error: string | null;
  setError: (error: string | null) => void;
  /** Reads the shown day again. */
  reload: () => void;
}

export function useToday(): Today {
  const [now, setNow] = useState(() => new Date());
  const [refresh, setRefresh] = useState(0);
  const [offset, setOffset] = useState(0);
  const [sessions, setSessions] = useState<TodaySessions | null>(null);
  const [meetings, setMeetings] = useState<TodayMeetings | null>(null);
  const [error, setError] = useState<string | null>(null);
  const loads = useLatest();

  // The minute tick and the five-minute reload.
  useEffect(() => {
    const tick = window.setInterval(() => setNow(new Date()), TICK_MS);
    const reload = window.setInterval(() => setRefresh((n) => n + 1), RELOAD_MS);
    return () => {
      window.clearInterval(tick);
      window.clearInterval(reload);
    };
  }, []);

  // A new local date reloads too: the key of the date is a dependency.
  const dateKey = `${now.getFullYear()}-${now.getMonth()}-${now.getDate()}`;
  useEffect(() => {
    const { current } = loads.begin();
    const range = todayRange(new Date(), offset);
    api.today(range.from, range.to, range.since).then(
      (answer) => {
        if (!current()) return;
        setSessions(answer);
        setError(null);
      },
      (failure) => current() && setError(failureText(failure)),
    );
    api.todayMeetings(range.from, range.to, range.since).then(
      (answer) => current() && setMeetings(answer),
      (failure) => {
        if (!current()) return;
        setMeetings(null);
        setError(failureText(failure));
      },
    );
  }, [dateKey, offset, refresh, loads]);

  const reload = useCallback(() => setRefresh((n) => n + 1), []);
  return { now, offset, setOffset, sessions, meetings, error, setError, reload };
}
