// Naming and value functions used by several screens.
import {
  capitalise,
  formatDate,
  formatList,
  formatNumber,
  formatRelativeTime,
  formatTime,
  toDate,
  type DateInput,
} from "../i18n/format";
import { t } from "../i18n/texts";
import { CHANNELS, FIELD_NAMES } from "./vocab";

export interface NamedClient {
  first_name?: string | null;
  last_name?: string | null;
}

export function fieldNameText(field: string): string {
  return (FIELD_NAMES as readonly string[]).includes(field) ? t("fieldNames." + field) : field;
}

function present(part: string | null | undefined): part is string {
  return typeof part === "string" && part !== "";
}

export function clientName(client: NamedClient): string {
  const parts = [client.first_name, client.last_name].filter(present);
  return parts.length > 0 ? parts.join(" ") : t("client.unnamed");
}

export function clientInitials(client: NamedClient): string {
  const initials = [client.first_name, client.last_name]
    .filter(present)
    .map((part) => String.fromCodePoint(part.codePointAt(0)!).toUpperCase())
    .join("");
  return initials === "" ? "?" : initials;
}

const two = (n: number) => String(n).padStart(2, "0");

export function toDateTimeInput(time: DateInput): string {
  const d = toDate(time);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}`;
}

export function fromDateTimeInput(text: string): string | null {
  const m = /^(\d{4,})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/.exec(text.trim());
  if (!m) return null;
  const [year, month, day, hour, minute, second] = m.slice(1).map((part) => Number(part ?? 0));
  const d = new Date(year, month - 1, day, hour, minute, second);
  const same =
    d.getFullYear() === year && d.getMonth() === month - 1 && d.getDate() === day &&
    d.getHours() === hour && d.getMinutes() === minute;
  return same && !Number.isNaN(d.getTime()) ? d.toISOString() : null;
}

export function formatSessionDate(time: DateInput): string {
  return formatDate(time, "weekdayShort");
}

export function formatSessionTime(time: DateInput): string {
  return formatTime(time);
}

function localMidnight(d: Date): number {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

export function lastSessionText(time: DateInput | null | undefined, now: Date = new Date()): string {
  if (time === null || time === undefined || time === "") return t("client.noSessionsYet");
  const days = Math.round((localMidnight(toDate(time)) - localMidnight(now)) / 86400000);
  if (days >= -6 && days <= 6) return capitalise(formatRelativeTime(days, "day"));
  return formatDate(time, "short");
}

export function formatRetentionMonths(months: number): string {
  const years = Math.floor(months / 12);
  const rest = months % 12;
  const parts: string[] = [];
  if (years > 0) parts.push(formatNumber(years, { style: "unit", unit: "year", unitDisplay: "long" }));
  if (rest > 0) parts.push(formatNumber(rest, { style: "unit", unit: "month", unitDisplay: "long" }));
  return formatList(parts);
}

export function formatTakenAt(seconds: number, now: Date = new Date()): string {
  const at = new Date(seconds * 1000);
  const ago = now.getTime() - at.getTime();
  if (ago < 60000) return t("time.justNow");
  if (ago < 3600000) return t("time.minutesAgo", { count: Math.round(ago / 60000) });
  if (localMidnight(at) === localMidnight(now)) return t("time.todayAt", { time: formatTime(at) });
  return t("time.dateAt", { date: formatDate(at, "short"), time: formatTime(at) });
}

/** A stored value as text: empty for none, JSON for a structure. */
export function valueText(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return JSON.stringify(value);
}

/** The name of a contact channel. */
export function channelText(channel: unknown): string {
  const known = CHANNELS.find((entry) => entry.value === channel);
  if (!known) return valueText(channel);
  return "key" in known ? t(known.key) : known.name;
}
