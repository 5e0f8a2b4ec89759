// The time texts of the bin and the review.
import { t } from "../../i18n/texts";
import { formatRelativeTime, toDate } from "../../i18n/format";

export const DAY_MS = 86_400_000;
export const MONTH_MS = 2_630_016_000;

/** How long an item binned at `deletedAt` has left in a bin of `days` days. */
export function daysLeftText(deletedAt: string, days: number, now: Date = new Date()): string {
  const left = Math.ceil(days - (now.getTime() - toDate(deletedAt).getTime()) / DAY_MS);
  return left <= 0 ? t("bin.erasedNextUnlock") : t("bin.daysLeft", { count: left });
}

/** How long ago `since` was, in months under a year, else in years. */
export function monthsAgoText(since: string, now: Date = new Date()): string {
  const months = Math.floor((now.getTime() - toDate(since).getTime()) / MONTH_MS);
  return months < 12 ? formatRelativeTime(-months, "month") : formatRelativeTime(-Math.floor(months / 12), "year");
}
