// Paging through change-log entries, newest first: a first page, "Show
// older" pages appended below, and a reload that keeps the list's length (up
// to the backend's largest page).
import { useCallback, useEffect, useRef, useState } from "react";

import { failureText } from "../../backend/bridge";
import type { ChangePage, HistoryEntry } from "./describeChange";

/** The largest page the backend answers. */
export const MAX_PAGE = 500;

export type FetchPage = (before: number | null, limit: number | null) => Promise<ChangePage>;

export interface ChangePages {
  /** Null until the first page has answered. */
  entries: HistoryEntry[] | null;
  more: boolean;
  error: string | null;
  loadingOlder: boolean;
  /** The number of entries the backend has answered so far. */
  count: number;
  showOlder: () => void;
  /** Asks again for as many entries as are held; rejects with the failure. */
  reload: () => Promise<void>;
  setError: (error: string | null) => void;
}

/** `fetch` must keep its identity while the record and filter stay the same:
 * a new function starts the list again. */
export function useChangePages(fetch: FetchPage): ChangePages {
  const [entries, setEntries] = useState<HistoryEntry[] | null>(null);
  const [more, setMore] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [loadingOlder, setLoadingOlder] = useState(false);
  const [count, setCount] = useState(0);
  // Every answer carries the generation it was asked in; a newer fetch
  // function makes older answers stale.
  const generation = useRef(0);
  const held = useRef<{ entries: HistoryEntry[] | null; count: number; loadingOlder: boolean }>({
    entries: null,
    count: 0,
    loadingOlder: false,
  });
  held.current = { entries, count, loadingOlder };

  useEffect(() => {
    const mine = ++generation.current;
    setEntries(null);
    setMore(false);
    setError(null);
    setCount(0);
    setLoadingOlder(false);
    fetch(null, null).then(
      (page) => {
        if (generation.current !== mine) return;
        setEntries(page.entries);
        setMore(page.more);
        setCount(page.entries.length);
      },
      (failure) => generation.current === mine && setError(failureText(failure)),
    );
    return () => {
      generation.current++;
    };
  }, [fetch]);

  const showOlder = useCallback(() => {
    const { entries: now, loadingOlder: busy } = held.current;
    if (!now || now.length === 0 || busy) return;
    const mine = generation.current;
    setLoadingOlder(true);
    fetch(now[now.length - 1].id, null).then(
      (page) => {
        if (generation.current !== mine) return;
        setEntries((was) => [...(was ?? []), ...page.entries]);
        setMore(page.more);
        setCount((was) => was + page.entries.length);
        setLoadingOlder(false);
      },
      (failure) => {
        if (generation.current !== mine) return;
        setError(failureText(failure));
        setLoadingOlder(false);
      },
    );
  }, [fetch]);

  const reload = useCallback(async () => {
    const mine = generation.current;
    const limit = Math.min(Math.max(held.current.count, 1), MAX_PAGE);
    const page = await fetch(null, limit);
    if (generation.current !== mine) return;
    setEntries(page.entries);
    setMore(page.more);
    setCount(page.entries.length);
  }, [fetch]);

  return { entries, more, error, loadingOlder, count, showOlder, reload, setError };
}
