// The list pane of the clients view: the filter field, the label filter,
// the rows in the backend's order, and the empty state with its offer of
// sample clients. It never re-sorts the rows.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type UIEvent } from "react";
import { useTranslation } from "react-i18next";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { ClientListRow, Label } from "../../backend/types";
import { Alert } from "../../components/Alert";
import { CheckIcon, FilterIcon, PlusIcon } from "../../components/icons";
import { LabelChip } from "../../components/LabelChip";
import { TipButton } from "../../components/TipButton";
import { useToast } from "../../components/Toast";
import { usePressOutside } from "../../components/usePressOutside";
import { t } from "../../i18n/texts";
import { formatNumber } from "../../i18n/format";
import { clientInitials, clientName, lastSessionText } from "../../lib/naming";

/** Every row has this height (the style sheet holds it to it), so only the
 * rows in view, and OVERSCAN_ROWS either side, are drawn. */
export const CLIENT_ROW_HEIGHT = 52;
const OVERSCAN_ROWS = 20;
/** Assumed until the list has been laid out (while the view is hidden). */
const FIRST_VIEW_HEIGHT = 1200;

export interface ClientListProps {
  /** Null until the first answer. */
  clients: ClientListRow[] | null;
  labels: Label[];
  selected: number | null;
  error: string | null;
  onChoose: (id: number) => void;
  onNewClient: () => void;
  onNewSession: (clientId: number) => void;
  onSampleLoaded: () => Promise<unknown>;
  onError: (text: string) => void;
}

/** The rows that pass the label filter (none, or the row carries it) and
 * the text filter (trimmed, lower-cased; a substring of the first name, the
 * last name, the e-mail address or the display name). */
export function filterClients(rows: ClientListRow[], text: string, labelId: number | null): ClientListRow[] {
  const wanted = text.trim().toLowerCase();
  return rows.filter((row) => {
    if (labelId !== null && !row.label_ids.includes(labelId)) return false;
    if (wanted === "") return true;
    return [row.first_name, row.last_name, row.email, clientName(row)].some(
      (part) => typeof part === "string" && part.toLowerCase().includes(wanted),
    );
  });
}

export function ClientList(props: ClientListProps) {
  const { clients, labels, selected, error } = props;
  const [filter, setFilter] = useState("");
  const [labelId, setLabelId] = useState<number | null>(null);
  const [loadingSample, setLoadingSample] = useState(false);
  const toast = useToast();
  const [view, setView] = useState({ top: 0, height: FIRST_VIEW_HEIGHT });
  const scroller = useRef<HTMLDivElement>(null);

  // The rows re-render only when their own props change: the callbacks they
  // get stay the same function for the life of the list.
  const latest = useRef(props);
  latest.current = props;
  const choose = useCallback((id: number) => latest.current.onChoose(id), []);
  const newSession = useCallback((id: number) => latest.current.onNewSession(id), []);

  useEffect(() => {
    const element = scroller.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      if (element.clientHeight > 0) setView({ top: element.scrollTop, height: element.clientHeight });
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const element = event.currentTarget;
    setView({ top: element.scrollTop, height: element.clientHeight || FIRST_VIEW_HEIGHT });
  };

  const contactLabels = useMemo(() => labels.filter((label) => label.applies_to === "contact"), [labels]);
  const chosenLabel = contactLabels.find((label) => label.id === labelId) ?? null;
  // A label that went away no longer filters.
  const activeLabel = chosenLabel?.id ?? null;
  const rows = useMemo(() => filterClients(clients ?? [], filter, activeLabel), [clients, filter, activeLabel]);

  const loadSample = async () => {
    setLoadingSample(true);
    try {
      const counts = await api.loadSampleData();
      await props.onSampleLoaded();
      toast({ message: t("clients.sampleAdded", { count: (counts as { clients: number }).clients }) });
    } catch (failure) {
      props.onError(failureText(failure));
    } finally {
      setLoadingSample(false);
    }
  };

  let body;
  if (clients === null) {
    body = null;
  } else if (clients.length === 0) {
    body = (
      <div className="client-list-empty">
        <p>{t("clients.none")}</p>
        <button type="button" className="primary" onClick={props.onNewClient}>
          {t("clients.addFirst")}
        </button>
        <p className="muted">{t("clients.sampleOffer")}</p>
        <button type="button" disabled={loadingSample} onClick={() => void loadSample()}>
          {loadingSample ? t("common.loading") : t("clients.loadSample")}
        </button>
      </div>
    );
  } else if (rows.length === 0) {
    body = <p className="client-list-empty muted">{t("clients.noMatch")}</p>;
  } else {
    const first = Math.max(0, Math.floor(view.top / CLIENT_ROW_HEIGHT) - OVERSCAN_ROWS);
    const last = Math.min(rows.length, Math.ceil((view.top + view.height) / CLIENT_ROW_HEIGHT) + OVERSCAN_ROWS);
    body = (
      <ul
        className="client-rows"
        style={{ paddingTop: first * CLIENT_ROW_HEIGHT, paddingBottom: (rows.length - last) * CLIENT_ROW_HEIGHT }}
      >
        {rows.slice(first, last).map((row) => (
          <ClientRow key={row.id} row={row} current={row.id === selected} onChoose={choose} onNewSession={newSession} />
        ))}
      </ul>
    );
  }

  return (
    <aside className="client-list" aria-label={t("nav.clients")}>
      <div className="client-list-head">
        <input
          type="search"
          className="client-filter"
          value={filter}
          placeholder={t("clients.filter")}
          aria-label={t("clients.filterLabel")}
          onChange={(event) => setFilter(event.target.value)}
        />
        {contactLabels.length > 0 && (
          <LabelFilter
            labels={contactLabels}
            clients={clients ?? []}
            chosen={activeLabel}
            onChoose={(id) => setLabelId((was) => (id === null || id === was ? null : id))}
          />
        )}
      </div>
      {chosenLabel && (
        <div className="client-filter-line">
          <LabelChip label={chosenLabel} onRemove={() => setLabelId(null)} />
          <span className="muted">{t("clients.count", { count: rows.length })}</span>
        </div>
      )}
      <Alert text={error} />
      <div className="client-list-body" ref={scroller} onScroll={onScroll}>
        {body}
      </div>
    </aside>
  );
}

const ClientRow = memo(function ClientRow({
  row,
  current,
  onChoose,
  onNewSession,
}: {
  row: ClientListRow;
  current: boolean;
  onChoose: (id: number) => void;
  onNewSession: (id: number) => void;
}) {
  // A memoised row would keep the old language's texts and dates: it
  // follows the language itself.
  useTranslation();
  const name = clientName(row);
  const pronouns = row.pronouns ? ` · ${row.pronouns}` : "";
  const meta =
    lastSessionText(row.last_session_at) +
    (row.session_count > 0 ? ` · ${t("clients.sessions", { count: row.session_count })}` : "");
  return (
    <li className={current ? "client-row current" : "client-row"} data-id={row.id}>
      <button type="button" className="client-row-main" aria-current={current ? "true" : undefined} onClick={() => onChoose(row.id)}>
        <span className="avatar" aria-hidden="true">
          {clientInitials(row)}
        </span>
        <span className="client-row-text">
          <span className="client-row-name">
            <span className="client-row-label" title={name + pronouns}>
              {name}
              {pronouns ? <span className="muted">{pronouns}</span> : null}
            </span>
          </span>
          {/* The tag stands on the shorter second line, so the name keeps its room. */}
          <span className="client-row-meta muted">
            <span className="client-row-when" title={meta}>
              {meta}
            </span>
            {row.sample && <span className="sample-tag">{t("clients.sample")}</span>}
          </span>
        </span>
      </button>
      <TipButton label={t("clients.newSessionWith", { name })} className="icon-button client-row-add" onClick={() => onNewSession(row.id)}>
        <PlusIcon size={15} />
      </TipButton>
    </li>
  );
});

function LabelFilter({
  labels,
  clients,
  chosen,
  onChoose,
}: {
  labels: Label[];
  clients: ClientListRow[];
  chosen: number | null;
  onChoose: (id: number | null) => void;
}) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  usePressOutside(root, open, close);

  const counts = useMemo(() => {
    const byLabel = new Map<number, number>();
    for (const row of clients) for (const id of row.label_ids) byLabel.set(id, (byLabel.get(id) ?? 0) + 1);
    return byLabel;
  }, [clients]);

  const pick = (id: number | null) => {
    onChoose(id);
    setOpen(false);
  };

  return (
    <div
      className="label-filter"
      ref={root}
      onKeyDown={(event) => {
        if (event.key === "Escape" && open) {
          event.preventDefault();
          setOpen(false);
        }
      }}
    >
      <TipButton
        label={t(chosen === null ? "clients.filterByLabel" : "clients.filteredByLabel")}
        className={chosen === null ? "icon-button" : "icon-button on"}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
      >
        <FilterIcon size={16} />
      </TipButton>
      {open && (
        <div className="menu label-filter-menu" role="menu">
          <button type="button" role="menuitemradio" aria-checked={chosen === null} onClick={() => pick(null)}>
            <span className="menu-check">{chosen === null && <CheckIcon size={14} />}</span>
            <span>{t("clients.all")}</span>
            <span className="muted menu-count">{formatNumber(clients.length)}</span>
          </button>
          {labels.map((label) => (
            <button
              key={label.id}
              type="button"
              role="menuitemradio"
              aria-checked={chosen === label.id}
              onClick={() => pick(label.id)}
            >
              <span className="menu-check">{chosen === label.id && <CheckIcon size={14} />}</span>
              <LabelChip label={label} />
              <span className="muted menu-count">{formatNumber(counts.get(label.id) ?? 0)}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
