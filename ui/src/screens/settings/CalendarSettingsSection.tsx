// The calendar section: access to the desktop's calendars, the calendars
// whose meetings Today shows, and the practitioner's own addresses, which are
// never matched to a client.
import { useEffect, useId, useState } from "react";
import { useTranslation } from "react-i18next";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { CalendarInfo, CalendarSettings } from "../../backend/calendar";
import { SaveMark, useSaveState } from "../../components/SaveState";
import { SettingRow, SettingsCard } from "../../components/Settings";
import { t } from "../../i18n/texts";
import { useMounted } from "../../state/loaded";

const KNOWN_STATUSES = ["not_determined", "denied", "restricted", "write_only", "full"];

/** The calendars by account, in the order of their first calendar; a
 * calendar without an account goes under "Other". */
export function calendarGroups(calendars: CalendarInfo[]): { name: string; calendars: CalendarInfo[] }[] {
  const groups = new Map<string, CalendarInfo[]>();
  for (const calendar of calendars) {
    const name = calendar.account ?? t("calendar.other");
    const group = groups.get(name);
    if (group) group.push(calendar);
    else groups.set(name, [calendar]);
  }
  return [...groups].map(([name, list]) => ({ name, calendars: list }));
}

/** The box's entries: split at runs of line feeds and commas, trimmed, the
 * empty ones dropped. */
export function emailEntries(text: string): string[] {
  return text
    .split(/[\n,]+/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

export function CalendarSettingsSection() {
  useTranslation();
  const emailsId = useId();
  const [settings, setSettings] = useState<CalendarSettings | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [refused, setRefused] = useState(false);
  const [emails, setEmails] = useState("");
  const ticksSave = useSaveState();
  const emailsSave = useSaveState();
  const mounted = useMounted();

  const keep = (answer: CalendarSettings) => {
    setSettings(answer);
    setEmails(answer.own_emails.join("\n"));
  };

  useEffect(() => {
    api.calendarSettings().then(
      (answer) => mounted() && keep(answer),
      (failure) => mounted() && setError(failureText(failure)),
    );
  }, []);

  const call = async (command: () => Promise<CalendarSettings>, connecting: boolean) => {
    setBusy(true);
    setError(null);
    try {
      const answer = await command();
      if (!mounted()) return;
      keep(answer);
      if (connecting) setRefused(answer.status !== "full");
    } catch (failure) {
      if (mounted()) setError(failureText(failure));
    } finally {
      if (mounted()) setBusy(false);
    }
  };

  if (!settings) return error ? <p className="alert" role="alert">{error}</p> : null;

  const { status, problem } = settings;
  const statusText = KNOWN_STATUSES.includes(status) ? t(`calendar.status.${status}`) : status;

  const tick = (id: string, on: boolean) => {
    const chosen = on ? [...settings.chosen, id] : settings.chosen.filter((was) => was !== id);
    setSettings({ ...settings, chosen });
    void ticksSave.run(() => api.setCalendars(chosen));
  };

  const leaveEmails = () => {
    const entries = emailEntries(emails);
    if (entries.join("\n") === settings.own_emails.join("\n")) return;
    void emailsSave.run(async () => {
      const stored = await api.setOwnEmails(entries);
      if (!mounted()) return;
      setSettings((was) => (was ? { ...was, own_emails: stored } : was));
      setEmails(stored.join("\n"));
    });
  };

  let control = null;
  if (status === "not_determined") {
    control = (
      <button type="button" className="primary" disabled={busy} onClick={() => void call(api.connectCalendar, true)}>
        {t("calendar.connect")}
      </button>
    );
  } else if (problem) {
    control = (
      <button type="button" disabled={busy} onClick={() => void call(api.resumeCalendar, false)}>
        {t("calendar.tryAgain")}
      </button>
    );
  }

  return (
    <>
      <SettingsCard title={t("calendar.title")}>
        <SettingRow
          label={t("calendar.accessLabel")}
          help={
            <>
              <p className={status === "full" ? "good" : undefined}>{statusText}</p>
              {refused && status === "not_determined" && (
                <p className="alert" role="alert">
                  {t("calendar.refused")}
                </p>
              )}
              {problem && (
                <p className="alert" role="alert">
                  {t(`calendar.problem.${problem}`)}
                </p>
              )}
              {error && (
                <p className="alert" role="alert">
                  {error}
                </p>
              )}
              <p>{t("calendar.privacy")}</p>
            </>
          }
        >
          {control ?? undefined}
        </SettingRow>
      </SettingsCard>

      {status === "full" && !problem && (
        <section className="settings-card calendar-choice" aria-label={t("calendar.chooseTitle")}>
          <div className="settings-card-head">
            <h2>{t("calendar.chooseTitle")}</h2>
            <div className="settings-card-action">
              <SaveMark state={ticksSave.state} error={ticksSave.error} />
            </div>
          </div>
          <div className="settings-card-body">
            <p className="setting-help">{t("calendar.chooseHelp")}</p>
            {settings.calendars.length === 0 && <p className="muted">{t("calendar.none")}</p>}
            {calendarGroups(settings.calendars).map((group) => (
              <fieldset key={group.name} className="calendar-group">
                <legend>{group.name}</legend>
                {group.calendars.map((calendar) => (
                  <label key={calendar.id} className="calendar-tick">
                    <input
                      type="checkbox"
                      checked={settings.chosen.includes(calendar.id)}
                      onChange={(event) => tick(calendar.id, event.target.checked)}
                    />{" "}
                    {calendar.title}
                  </label>
                ))}
              </fieldset>
            ))}
          </div>
        </section>
      )}

      <SettingsCard title={t("calendar.emailsTitle")} action={<SaveMark state={emailsSave.state} error={emailsSave.error} />}>
        <div className="calendar-emails">
          <SettingRow label={t("calendar.emailsLabel")} htmlFor={emailsId} help={t("calendar.emailsHelp")} stack>
            <textarea
              id={emailsId}
              rows={3}
              placeholder={t("calendar.emailsPlaceholder")}
              value={emails}
              onChange={(event) => setEmails(event.target.value)}
              onBlur={leaveEmails}
            />
          </SettingRow>
        </div>
      </SettingsCard>
    </>
  );
}
