// Locale-aware formatting shared by every screen. Formatters are built from
// the page-wide formatting settings on first use and kept in a cache keyed by
// kind and options; setFormatSettings replaces the settings and empties the
// cache, so the next call builds afresh.

export interface FormatSettings {
  locale: string;
  hour12?: boolean;
}

export type DateInput = Date | string | number;

export const DATE_STYLES = {
  short: { day: "numeric", month: "short", year: "numeric" },
  long: { day: "numeric", month: "long", year: "numeric" },
  weekdayShort: { weekday: "short", day: "numeric", month: "short", year: "numeric" },
  weekdayMedium: { weekday: "short", day: "numeric", month: "long", year: "numeric" },
  weekdayLong: { weekday: "long", day: "numeric", month: "long" },
  weekdayLongYear: { weekday: "long", day: "numeric", month: "long", year: "numeric" },
  numeric: { day: "2-digit", month: "2-digit", year: "numeric" },
} as const satisfies Record<string, Intl.DateTimeFormatOptions>;

export type DateStyle = keyof typeof DATE_STYLES;

let settings: FormatSettings = { locale: "en-GB" };
const cache = new Map<string, unknown>();

export function formatSettings(): FormatSettings {
  return settings;
}

export function setFormatSettings(next: FormatSettings): void {
  settings = { locale: next.locale, hour12: next.hour12 };
  cache.clear();
}

/** The number of formatters built since the cache was last emptied. */
export function formatterCacheSize(): number {
  return cache.size;
}

function cached<T>(kind: string, options: object, build: () => T): T {
  const key = kind + "|" + JSON.stringify(options);
  let found = cache.get(key) as T | undefined;
  if (found === undefined) {
    found = build();
    cache.set(key, found);
  }
  return found;
}

function withHour12(options: Intl.DateTimeFormatOptions): Intl.DateTimeFormatOptions {
  return settings.hour12 === undefined ? options : { ...options, hour12: settings.hour12 };
}

function dateTimeFormat(options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  return cached("date", options, () => new Intl.DateTimeFormat(settings.locale, options));
}

export function toDate(value: DateInput): Date {
  return value instanceof Date ? value : new Date(value);
}

export function formatDate(date: DateInput, style: DateStyle = "short"): string {
  return dateTimeFormat(DATE_STYLES[style]).format(toDate(date));
}

export function formatTime(date: DateInput): string {
  return dateTimeFormat(withHour12({ hour: "numeric", minute: "2-digit" })).format(toDate(date));
}

export function formatDateTime(date: DateInput): string {
  return dateTimeFormat(withHour12({ dateStyle: "medium", timeStyle: "short" })).format(toDate(date));
}

/** A cached number formatter for `options`, in `locale` or the formatting
 * locale. Throws the platform's RangeError for options it refuses. */
export function numberFormat(options: Intl.NumberFormatOptions = {}, locale?: string): Intl.NumberFormat {
  const tag = locale ?? settings.locale;
  return cached("number:" + tag, options, () => new Intl.NumberFormat(tag, options));
}

export function formatNumber(n: number, options: Intl.NumberFormatOptions = {}): string {
  return numberFormat(options).format(n);
}

export function formatFileSize(bytes: number): string {
  if (bytes < 1048576) {
    const kilobytes = Math.max(1, Math.round(bytes / 1024));
    return formatNumber(kilobytes, { style: "unit", unit: "kilobyte" });
  }
  return formatNumber(bytes / 1048576, {
    style: "unit",
    unit: "megabyte",
    minimumFractionDigits: 1,
    maximumFractionDigits: 1,
  });
}

export function formatRelativeTime(value: number, unit: Intl.RelativeTimeFormatUnit): string {
  const options: Intl.RelativeTimeFormatOptions = { numeric: "auto" };
  return cached("relative", options, () => new Intl.RelativeTimeFormat(settings.locale, options)).format(value, unit);
}

export function formatList(items: string[]): string {
  const options: Intl.ListFormatOptions = { type: "conjunction", style: "long" };
  return cached("list", options, () => new Intl.ListFormat(settings.locale, options)).format(items);
}

export function capitalise(text: string): string {
  if (text === "") return text;
  const first = String.fromCodePoint(text.codePointAt(0)!);
  return first.toLocaleUpperCase(settings.locale) + text.slice(first.length);
}

export function compareText(a: string, b: string): number {
  const options: Intl.CollatorOptions = { sensitivity: "base", numeric: true };
  return cached("collator", options, () => new Intl.Collator(settings.locale, options)).compare(a, b);
}
