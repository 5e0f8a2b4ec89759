// The day's calendar meetings and sessions in one list, with the notes still
// to write from the last two weeks. Meeting titles, addresses and links come
// from anyone who sends an invitation: they are shown as text only, and only
// the call link the backend checked is ever opened.
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type ReactElement } from "react";

import { api } from "../../backend/api";
import { failureText, openUrl } from "../../backend/bridge";
import type { DaySession, Meeting, TodayMeetings } from "../../backend/calendar";
import type { ClientListRow, PersonRef } from "../../backend/types";
import { Alert } from "../../components/Alert";
import { t } from "../../i18n/texts";
import { formatDate, formatList, formatTime } from "../../i18n/format";
import { clientName, lastSessionText } from "../../lib/naming";
import { isShortcut, shortcutText, SHORTCUTS } from "../../lib/shortcuts";
import { useMounted } from "../../state/loaded";
import { ClientChooser } from "./ClientChooser";
import {
  itemSpan,
  itemState,
  meetingMinutes,
  mergeItems,
  nowMark,
  shownDay,
  TO_WRITE_DAYS,
  type Item,
  type NowMark,
} from "./today";
import { useToday } from "./useToday";

export interface TodayViewProps {
  onOpenCalendarSettings: () => void;
  onOpen: (clientId: number, sessionId: number | null, changed: boolean) => void;
}

/** What a meeting row is asking the user, if anything. */
type Question =
  | { kind: "suggest"; key: string; meeting: Meeting }
  | { kind: "email"; key: string; meeting: Meeting; client: ClientListRow; email: string }
  | { kind: "choose"; key: string; meeting: Meeting };

const names = (people: PersonRef[]) => formatList(people.map(clientName));
const meetingKey = (meeting: Meeting) => `${meeting.event_id}\u0000${meeting.starts_at}`;

function editableFocus(): boolean {
  const element = document.activeElement as HTMLElement | null;
  if (!element) return false;
  const tag = element.tagName;
  return element.isContentEditable || tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT";
}

export function TodayView({ onOpenCalendarSettings, onOpen }: TodayViewProps) {
  const { now, offset, setOffset, sessions, meetings, error, setError, reload } = useToday();
  const [newSessionOpen, setNewSessionOpen] = useState(false);
  const [question, setQuestion] = useState<Question | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const newSessionBox = useRef<HTMLDivElement>(null);
  const questionBox = useRef<HTMLDivElement>(null);
  const mounted = useMounted();

  // Ctrl+← / Ctrl+→ change the day, Ctrl+T goes back to today.
  useEffect(() => {
    const keyDown = (event: KeyboardEvent) => {
      if (editableFocus()) return;
      let step: ((was: number) => number) | null = null;
      if (isShortcut(event, SHORTCUTS.previousDay)) step = (was) => was - 1;
      else if (isShortcut(event, SHORTCUTS.nextDay)) step = (was) => was + 1;
      else if (isShortcut(event, SHORTCUTS.goToday)) step = () => 0;
      if (!step) return;
      event.preventDefault();
      setOffset(step);
    };
    window.addEventListener("keydown", keyDown);
    return () => window.removeEventListener("keydown", keyDown);
  }, []);

  const isToday = offset === 0;
  const day = shownDay(now, offset);
  const { day: items, toWrite } = useMemo(() => mergeItems(sessions, meetings), [sessions, meetings]);
  const mark = isToday ? nowMark(items, now) : null;
  const dayStates = items.map((item) => itemState(item, now));
  const toWriteCount = dayStates.filter((state) => state.kind === "todo").length + (isToday ? toWrite.length : 0);

  const changeDay = (next: number) => {
    setQuestion(null);
    setOffset(next);
  };

  // Adding notes: makes or links a session, then opens it.
  const addNotes = async (meeting: Meeting, clients: number[], useSession: number | null) => {
    setQuestion(null);
    setError(null);
    const key = meetingKey(meeting);
    setBusy(key);
    try {
      const sessionId = await api.addNotesForMeeting(meeting.event_id, meeting.starts_at, meeting.ends_at, clients, useSession);
      const clientId = clients[0] ?? meeting.clients[0]?.id;
      if (clientId !== undefined) onOpen(clientId, sessionId, true);
    } catch (failure) {
      if (mounted()) {
        setError(failureText(failure));
        reload();
      }
    } finally {
      if (mounted()) setBusy((was) => (was === key ? null : was));
    }
  };

  const openMeeting = async (meeting: Meeting) => {
    if (!meeting.session) return;
    if (meeting.clients.length > 0) {
      onOpen(meeting.clients[0].id, meeting.session.id, false);
      return;
    }
    try {
      const record = await api.session(meeting.session.id);
      if (record.attendees.length > 0) onOpen(record.attendees[0].id, meeting.session.id, false);
    } catch (failure) {
      if (mounted()) setError(failureText(failure));
    }
  };

  const act = (meeting: Meeting, action: string) => {
    const clientIds = meeting.clients.map((client) => client.id);
    if (action === "open") void openMeeting(meeting);
    else if (action === "add") {
      if (meeting.suggestion) setQuestion({ kind: "suggest", key: meetingKey(meeting), meeting });
      else void addNotes(meeting, clientIds, null);
    } else if (action === "choose") {
      const key = meetingKey(meeting);
      setQuestion((was) => (was?.kind === "choose" && was.key === key ? null : { kind: "choose", key, meeting }));
    }
  };

  const chosenForMeeting = (meeting: Meeting, client: ClientListRow) => {
    if (meeting.unmatched_emails.length === 1) {
      setQuestion({ kind: "email", key: meetingKey(meeting), meeting, client, email: meeting.unmatched_emails[0] });
    } else void addNotes(meeting, [client.id], null);
  };

  const join = (url: string) => {
    // Only https links (the scheme in any letter case) are handed on; the
    // backend checked the host already.
    const opening = /^https:\/\//i.test(url) ? openUrl(url) : Promise.reject(url);
    opening.catch((failure) => {
      if (mounted()) setError(t("today.join.failed", { error: failureText(failure) }));
    });
  };

  const newSessionFor = async (client: ClientListRow) => {
    setNewSessionOpen(false);
    try {
      const sessionId = await api.createSession(client.id);
      onOpen(client.id, sessionId, true);
    } catch (failure) {
      if (mounted()) setError(failureText(failure));
    }
  };

  const closeChooser = useCallback(() => setNewSessionOpen(false), []);
  const closeQuestion = useCallback(() => setQuestion(null), []);
  const matchedFirst = useMemo(
    () => (question?.kind === "choose" ? question.meeting.clients.map((client) => client.id) : []),
    [question],
  );
  const noFirst = useMemo(() => [] as number[], []);

  const hint = meetings && !meetings.reading ? hintKey(meetings) : null;
  const calendarRead = meetings?.reading === true;

  const rowProps = (item: Item, index: number, inToWrite: boolean) => {
    const state = inToWrite ? itemState(item, now, true) : dayStates[index];
    const current = !inToWrite && mark?.kind === "current" && mark.index === index;
    const past = !inToWrite && isPast(mark, index);
    return { item, state, current, past, inToWrite };
  };

  const renderRow = (item: Item, index: number, inToWrite: boolean) => {
    const { state, current, past } = rowProps(item, index, inToWrite);
    const stateText = state.keyed ? t(state.text) : state.text;
    const when = inToWrite ? `${lastSessionText(item.at, now)}, ${formatTime(item.at)}` : formatTime(item.at);
    const classes = ["today-row", state.kind, current ? "current" : "", past ? "past" : ""];
    const nowLine =
      current && mark?.kind === "current" ? (
        <div className="now-line" style={{ top: `${mark.fraction * 100}%` } as CSSProperties} aria-hidden="true">
          <span className="now-badge">{formatTime(now)}</span>
        </div>
      ) : null;

    if (item.session) {
      const session: DaySession = item.session;
      const minutes = session.duration_minutes ?? 0;
      const first = session.people[0];
      return (
        <li key={`s${session.id}`} className={classes.join(" ").trim()} data-session={session.id}>
          {nowLine}
          <span className="today-time">{when}</span>
          <div className="today-who">
            <CutText className="today-names" text={names(session.people)} />
          </div>
          <span className="today-length muted">{minutes ? t("common.minutesShort", { count: minutes }) : ""}</span>
          <span className="today-state">{stateText}</span>
          <div className="today-actions">
            <button
              type="button"
              className={state.kind === "todo" ? "primary" : undefined}
              disabled={!first}
              onClick={() => first && onOpen(first.id, session.id, false)}
            >
              {state.kind === "todo" ? t("today.action.write") : t("today.action.open")}
            </button>
          </div>
        </li>
      );
    }

    const meeting = item.meeting;
    const key = meetingKey(meeting);
    const matched = meeting.clients.length > 0;
    const who = matched ? names(meeting.clients) : meeting.title || t("today.untitled");
    const detail = matched
      ? meeting.title || null
      : meeting.unmatched_emails.length > 0
        ? meeting.unmatched_emails.join(", ")
        : null;
    const minutes = meetingMinutes(meeting);
    const showJoin =
      !inToWrite && Boolean(meeting.call_url) && !meeting.cancelled && itemSpan(item).end > now.getTime();
    const joinPrimary = showJoin && current;
    const actionPrimary = (state.kind === "todo" || state.kind === "check") && !joinPrimary;
    const asking = question?.key === key ? question : null;
    if (meeting.cancelled) classes.push("cancelled");
    return (
      <li key={`m${key}`} className={classes.join(" ").trim()} data-meeting={meeting.event_id}>
        {nowLine}
        <span className="today-time">{when}</span>
        <div className="today-who">
          <CutText className="today-names" text={who} />
          {detail && <CutText className="today-detail muted" text={detail} />}
        </div>
        <span className="today-length muted">{minutes > 0 ? t("common.minutesShort", { count: minutes }) : ""}</span>
        <span className="today-state">{stateText}</span>
        <div className="today-actions" ref={asking ? questionBox : undefined}>
          {showJoin && meeting.call_url && (
            <button
              type="button"
              className={joinPrimary ? "primary join" : "join"}
              title={t("today.join.title", { url: meeting.call_url })}
              onClick={() => join(meeting.call_url!)}
            >
              <VideoIcon /> {t("today.join.button")}
            </button>
          )}
          {state.action !== "none" && (
            <button
              type="button"
              className={actionPrimary ? "primary" : undefined}
              disabled={busy === key}
              onClick={() => act(meeting, state.action)}
            >
              {t(ACTION_KEYS[state.action])}
            </button>
          )}
          {asking?.kind === "choose" && (
            <ClientChooser
              first={matchedFirst}
              close={closeQuestion}
              within={questionBox}
              pick={(client) => chosenForMeeting(meeting, client)}
            />
          )}
        </div>
        {asking?.kind === "suggest" && meeting.suggestion && (
          <div className="today-question" role="group" aria-label={t("today.suggest.label")}>
            <p>
              {t("today.suggest.question", {
                time: formatTime(meeting.suggestion.starts_at),
                names: names(meeting.clients),
              })}
            </p>
            <div className="buttons">
              <button type="button" onClick={() => void addNotes(meeting, meeting.clients.map((c) => c.id), null)}>
                {t("today.newSession")}
              </button>
              <button
                type="button"
                className="primary"
                onClick={() => void addNotes(meeting, meeting.clients.map((c) => c.id), meeting.suggestion!.id)}
              >
                {t("today.suggest.use")}
              </button>
            </div>
          </div>
        )}
        {asking?.kind === "email" && (
          <div className="today-question" role="group" aria-label={t("today.email.label")}>
            <p>{t("today.email.question", { email: asking.email, name: clientName(asking.client) })}</p>
            <div className="buttons">
              <button type="button" onClick={() => void addNotes(meeting, [asking.client.id], null)}>
                {t("common.notNow")}
              </button>
              <button
                type="button"
                className="primary"
                onClick={() => {
                  const { client, email } = asking;
                  // A refused address is not reported: the notes come first.
                  void api
                    .addEmail(client.id, email)
                    .catch(() => undefined)
                    .then(() => addNotes(meeting, [client.id], null));
                }}
              >
                {t("today.email.add")}
              </button>
            </div>
          </div>
        )}
      </li>
    );
  };

  const separator = (done: boolean) => (
    <li
      key="now"
      className="today-separator"
      role="separator"
      aria-label={done ? t("today.noMore") : t("today.nowAt", { time: formatTime(now) })}
    >
      <span className="now-badge">{done ? t("common.done") : formatTime(now)}</span>
    </li>
  );

  const dayRows: ReactElement[] = [];
  items.forEach((item, index) => {
    if (mark?.kind === "separator" && mark.before === index) dayRows.push(separator(false));
    dayRows.push(renderRow(item, index, false));
  });
  if (mark?.kind === "separator" && mark.before === items.length) dayRows.push(separator(true));

  const longDate = formatDate(day, day.getFullYear() === now.getFullYear() ? "weekdayLong" : "weekdayLongYear");

  return (
    <div className="view today-view scrolls" data-view="today">
      <div className="page">
        <header className="today-head">
          <div className="today-title">
            <h1>{longDate}</h1>
            {sessions && (
              <p className="today-summary muted">
                {t(isToday ? "today.summary.meetingsToday" : "today.summary.meetingsThisDay", { count: items.length })}
                {" · "}
                {t("today.summary.notesToWrite", { count: toWriteCount })}
              </p>
            )}
          </div>
          <div className="today-tools">
            <div className="today-nav" role="group" aria-label={t("today.nav.choose")}>
              <button
                type="button"
                className="icon-button"
                aria-label={t("today.nav.previous")}
                title={`${t("today.nav.previous")} (${shortcutText(SHORTCUTS.previousDay)})`}
                onClick={() => changeDay(offset - 1)}
              >
                ‹
              </button>
              <button
                type="button"
                aria-current={isToday ? "date" : undefined}
                title={`${t("today.nav.goToday")} (${shortcutText(SHORTCUTS.goToday)})`}
                onClick={() => changeDay(0)}
              >
                {t("nav.today")}
              </button>
              <button
                type="button"
                className="icon-button"
                aria-label={t("today.nav.next")}
                title={`${t("today.nav.next")} (${shortcutText(SHORTCUTS.nextDay)})`}
                onClick={() => changeDay(offset + 1)}
              >
                ›
              </button>
            </div>
            <div className="today-new" ref={newSessionBox}>
              <button type="button" aria-expanded={newSessionOpen} onClick={() => setNewSessionOpen((was) => !was)}>
                {t("today.newSession")}
              </button>
              {newSessionOpen && (
                <ClientChooser first={noFirst} close={closeChooser} within={newSessionBox} pick={newSessionFor} />
              )}
            </div>
          </div>
        </header>

        {hint && (
          <p className="today-hint">
            {t(hint)}{" "}
            <button type="button" className="link" onClick={onOpenCalendarSettings}>
              {t("today.calendar.settingsLink")}
            </button>
          </p>
        )}
        <Alert text={error} />

        {sessions && (
          <>
            <section className="today-section" aria-label={isToday ? t("nav.today") : lastSessionText(day, now)}>
              <h2>{isToday ? t("nav.today") : lastSessionText(day, now)}</h2>
              {items.length === 0 ? (
                <p className="muted empty-line">
                  {calendarRead
                    ? t(isToday ? "today.empty.calendarToday" : "today.empty.calendarThisDay")
                    : t("today.empty.noCalendar")}
                </p>
              ) : (
                <ul className="today-list">{dayRows}</ul>
              )}
            </section>
            {isToday && (
              <section className="today-section" aria-label={t("today.toWrite.title")}>
                <h2>{t("today.toWrite.title")}</h2>
                {toWrite.length === 0 ? (
                  <p className="muted empty-line">{t("today.toWrite.empty", { count: TO_WRITE_DAYS })}</p>
                ) : (
                  <ul className="today-list to-write">{toWrite.map((item, index) => renderRow(item, index, true))}</ul>
                )}
              </section>
            )}
          </>
        )}
      </div>
    </div>
  );
}

const ACTION_KEYS: Readonly<Record<string, string>> = {
  open: "today.action.open",
  add: "today.action.add",
  choose: "today.action.choose",
};

function hintKey(meetings: TodayMeetings): string {
  if (meetings.problem) return `today.calendar.problem.${meetings.problem}`;
  if (meetings.status === "full") return "today.calendar.choose";
  if (meetings.status === "not_determined") return "today.calendar.offer";
  return "today.calendar.denied";
}

function isPast(mark: NowMark | null, index: number): boolean {
  if (!mark) return false;
  return mark.kind === "current" ? index < mark.index : index < mark.before;
}

/** A line that may be cut at its end: the whole text is its tooltip. */
function CutText({ className, text }: { className: string; text: string }) {
  return (
    <span className={className} title={text}>
      {text}
    </span>
  );
}

function VideoIcon() {
  return (
    <svg width={16} height={16} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.8} aria-hidden="true">
      <rect x="3" y="6" width="13" height="12" rx="2" />
      <path d="M16 10l5-3v10l-5-3z" />
    </svg>
  );
}
