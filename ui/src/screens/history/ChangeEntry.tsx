// One row of a history list, the day headings above runs of rows, and the
// "Show older" line below them.
import { useState, type ReactNode } from "react";

import { failureText } from "../../backend/bridge";
import { TipButton } from "../../components/TipButton";
import { t } from "../../i18n/texts";
import { formatDate, formatTime } from "../../i18n/format";
import { MarkdownView } from "../notes/MarkdownView";
import { sourceText, type ChangeLine, type HistoryEntry } from "./describeChange";
import type { ChangePages } from "./useChangePages";

export interface ChangeEntryProps {
  entry: HistoryEntry;
  line: ChangeLine;
  /** The link or text naming the record the entry is about. */
  record?: ReactNode;
  busy: boolean;
  onPutBack: () => void;
  onRestore: () => void;
  onViewExport: (exportId: number) => void;
}

function UndoIcon() {
  return (
    <svg width={16} height={16} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      <path d="M9 14 4 9l5-5" />
      <path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H11" />
    </svg>
  );
}

export function ChangeEntry({ entry, line, record, busy, onPutBack, onRestore, onViewExport }: ChangeEntryProps) {
  const [open, setOpen] = useState(false);
  const source = sourceText(entry.source);
  const detail = line.detail ?? [];
  const named = detail.length > 1;
  return (
    <li className="change-entry" data-change-id={entry.id}>
      <span className="change-time muted">{formatTime(entry.at)}</span>
      <div className="change-body">
        <p className="change-text">
          {line.text}
          {source && <span className="muted">{" · " + source}</span>}
        </p>
        {line.facts && (
          <ul className="change-facts">
            {line.facts.map(([label, value]) => (
              <li key={label}>{`${label}: ${value}`}</li>
            ))}
          </ul>
        )}
        {line.exportId !== undefined && (
          <button type="button" className="link" onClick={() => onViewExport(line.exportId!)}>
            {t("history.viewExport")}
          </button>
        )}
        {detail.length > 0 && (
          <ul className="change-detail">
            {detail.map((change, index) => (
              <li key={index}>
                {named && <span className="change-field">{change.field} </span>}
                <span className="change-from">{change.from}</span>
                <span aria-label={t("history.changedTo")} role="img">
                  {" → "}
                </span>
                <span className="change-to">{change.to}</span>
              </li>
            ))}
          </ul>
        )}
        {record && <div className="change-record">{record}</div>}
        {line.noteBody !== undefined && (
          <div className="change-version">
            <button type="button" className="link" aria-expanded={open} onClick={() => setOpen(!open)}>
              {t(open ? "history.hideVersion" : "history.showVersion")}
            </button>
            {open && (
              <div className="version-view">
                {line.noteBody.trim() === "" ? (
                  <p className="muted">{t("history.emptyNote")}</p>
                ) : (
                  <MarkdownView body={line.noteBody} full />
                )}
                <button type="button" disabled={busy} onClick={onRestore}>
                  {t("history.restoreVersion")}
                </button>
              </div>
            )}
          </div>
        )}
      </div>
      {entry.can_put_back && entry.table !== "notes" && (
        <TipButton
          label={t(entry.action === "delete" ? "history.putBack" : "history.undoChange")}
          className="icon-button change-put-back"
          disabled={busy}
          onClick={onPutBack}
        >
          <UndoIcon />
        </TipButton>
      )}
    </li>
  );
}

/** Splits entries, newest first, into runs of one shown day. */
export function groupByDay<T>(items: T[], timeOf: (item: T) => string): { day: string; items: T[] }[] {
  const groups: { day: string; items: T[] }[] = [];
  for (const item of items) {
    const day = formatDate(timeOf(item), "weekdayMedium");
    const last = groups[groups.length - 1];
    if (last && last.day === day) last.items.push(item);
    else groups.push({ day, items: [item] });
  }
  return groups;
}

export function DayGroups<T>({
  items,
  timeOf,
  row,
}: {
  items: T[];
  timeOf: (item: T) => string;
  row: (item: T) => ReactNode;
}) {
  return (
    <>
      {groupByDay(items, timeOf).map((group, index) => (
        <section key={`${group.day}-${index}`} className="change-day">
          <h3 className="change-day-head">{group.day}</h3>
          <ul className="change-list">{group.items.map(row)}</ul>
        </section>
      ))}
    </>
  );
}

export function OlderLine({ pages }: { pages: ChangePages }) {
  if (pages.entries === null || pages.entries.length === 0) return null;
  return (
    <div className="change-older">
      {pages.more && (
        <button type="button" disabled={pages.loadingOlder} onClick={pages.showOlder}>
          {t(pages.loadingOlder ? "common.loading" : "history.showOlder")}
        </button>
      )}
      <span className="muted">{t("history.showingLatest", { count: pages.count })}</span>
    </div>
  );
}

/** Runs a put back or version restore: busy meanwhile, the list reloaded
 * after, the failure's text shown. */
export async function runChangeAction(
  pages: ChangePages,
  setBusy: (busy: boolean) => void,
  action: () => Promise<unknown>,
  onDone?: () => void,
): Promise<void> {
  setBusy(true);
  pages.setError(null);
  try {
    await action();
  } catch (failure) {
    pages.setError(failureText(failure));
    setBusy(false);
    return;
  }
  try {
    await pages.reload();
  } catch (failure) {
    pages.setError(failureText(failure));
  }
  onDone?.();
  setBusy(false);
}
