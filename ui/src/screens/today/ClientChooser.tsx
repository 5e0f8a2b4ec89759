// The Today view's client chooser: a popover that loads the clients when it
// opens, filters them by every typed word and offers at most eight, the
// given clients first.
import { useCallback, useId, useMemo, useRef, useState, type KeyboardEvent, type RefObject } from "react";

import { api } from "../../backend/api";
import type { ClientListRow } from "../../backend/types";
import { usePressOutside } from "../../components/usePressOutside";
import { t } from "../../i18n/texts";
import { clientName, lastSessionText } from "../../lib/naming";
import { chooserOptions } from "./today";
import { useLoaded } from "../../state/loaded";

export function ClientChooser({
  first,
  pick,
  close,
  within,
}: {
  /** Client ids shown at the top, in this order. */
  first: number[];
  pick: (client: ClientListRow) => void;
  close: () => void;
  /** The element that holds the chooser and the button that toggles it: a
   * press inside it is left to that button. The chooser itself when not given. */
  within?: RefObject<HTMLElement | null>;
}) {
  const [clients, setClients] = useState<ClientListRow[] | null>(null);
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const root = useRef<HTMLDivElement>(null);
  const listId = useId();
  const optionId = (index: number) => `${listId}-${index}`;

  useLoaded(api.clients, [], setClients, () => setClients([]));

  const stableClose = useCallback(() => close(), [close]);
  usePressOutside(within ?? root, true, stableClose);

  const options = useMemo(() => chooserOptions(clients ?? [], first, query), [clients, first, query]);
  const chosen = Math.min(active, Math.max(0, options.length - 1));

  const keyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setActive(Math.max(0, Math.min(options.length - 1, chosen + step)));
    } else if (event.key === "Enter") {
      event.preventDefault();
      if (options.length > 0) pick(options[chosen]);
    } else if (event.key === "Escape") {
      event.preventDefault();
      close();
    }
  };

  return (
    <div className="popover today-chooser" role="dialog" aria-label={t("picker.choose")} ref={root}>
      <input
        autoFocus
        role="combobox"
        aria-expanded={options.length > 0}
        aria-controls={listId}
        aria-autocomplete="list"
        aria-activedescendant={options.length > 0 ? optionId(chosen) : undefined}
        aria-label={t("picker.name")}
        placeholder={t("picker.name")}
        value={query}
        onChange={(event) => {
          setQuery(event.target.value);
          setActive(0);
        }}
        onKeyDown={keyDown}
      />
      <ul className="popover-list" role="listbox" id={listId} aria-label={t("nav.clients")}>
        {options.map((client, index) => (
          <li
            key={client.id}
            id={optionId(index)}
            role="option"
            aria-selected={index === chosen}
            className={index === chosen ? "popover-option active" : "popover-option"}
            onMouseMove={() => index !== chosen && setActive(index)}
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => pick(client)}
          >
            <span>{clientName(client)}</span>
            <small className="muted"> {lastSessionText(client.last_session_at)}</small>
          </li>
        ))}
      </ul>
      {clients !== null && options.length === 0 && <p className="muted">{t("picker.none")}</p>}
    </div>
  );
}
