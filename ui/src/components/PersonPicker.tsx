// Adding a client to a session: a popover with a search box over the people
// who may be added, filtered in the page (no command), at most 50 shown.
import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";

import { compareText } from "../i18n/format";
import { t } from "../i18n/texts";
import { clientName } from "../lib/naming";
import { usePressOutside } from "./usePressOutside";

export interface PickablePerson {
  id: number;
  first_name: string | null;
  last_name: string | null;
  email?: string | null;
}

export const PERSON_PICKER_LIMIT = 50;

/** Text for matching: decomposed, the combining marks U+0300 to U+036F
 * removed, lower-cased; so "Zoë" and "zoe" match. */
export function foldForSearch(text: string): string {
  return text.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
}

/** The people whose names and e-mail address hold every word of `query`,
 * by name, at most PERSON_PICKER_LIMIT. */
export function suggestPeople(people: PickablePerson[], query: string): PickablePerson[] {
  const terms = foldForSearch(query)
    .split(/\s+/)
    .filter((term) => term !== "");
  return people
    .filter((person) => {
      const haystack = foldForSearch(
        [person.first_name, person.last_name, person.email].filter((part): part is string => !!part).join(" "),
      );
      return terms.every((term) => haystack.includes(term));
    })
    .sort((a, b) => compareText(clientName(a), clientName(b)))
    .slice(0, PERSON_PICKER_LIMIT);
}

/** The margin a popover keeps from the edges of the pane it opens in. */
const POPOVER_MARGIN = 8;

/** While `open`, holds the popover inside the pane that would clip it (or
 * the window): narrower when the pane is narrow, and moved left when it
 * would run past the pane's right edge. */
function useKeptInside(popover: React.RefObject<HTMLDivElement | null>, open: boolean) {
  useLayoutEffect(() => {
    const element = popover.current;
    if (!open || !element) return;
    let pane: Element | null = element.parentElement;
    while (pane && getComputedStyle(pane).overflowX === "visible") pane = pane.parentElement;
    const limit = pane ? pane.getBoundingClientRect() : new DOMRect(0, 0, window.innerWidth, window.innerHeight);
    const right = Math.min(limit.right, window.innerWidth) - POPOVER_MARGIN;
    const left = Math.max(limit.left, 0) + POPOVER_MARGIN;
    element.style.maxWidth = `${Math.max(0, right - left)}px`;
    const box = element.getBoundingClientRect();
    const shift = Math.min(Math.max(0, box.right - right), Math.max(0, box.left - left));
    if (shift > 0) element.style.left = `${-shift}px`;
  }, [popover, open]);
}

export function PersonPicker({ people, pick }: { people: PickablePerson[]; pick: (id: number) => void }) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const [active, setActive] = useState(0);
  const root = useRef<HTMLDivElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  const listId = useId();
  const searchBox = useRef<HTMLInputElement>(null);
  useKeptInside(popover, open);
  // Focused once placed: focusing it earlier would scroll the pane sideways
  // to bring a popover that was still past its edge into view.
  useLayoutEffect(() => {
    if (open) searchBox.current?.focus();
  }, [open]);

  const close = useCallback(() => {
    setOpen(false);
    setSearch("");
    setActive(0);
  }, []);
  usePressOutside(root, open, close);

  const suggestions = open ? suggestPeople(people, search) : [];
  const activeIndex = suggestions.length === 0 ? 0 : Math.min(active, suggestions.length - 1);
  const optionId = (index: number) => `${listId}-${index}`;

  useEffect(() => {
    if (!open) return;
    document.getElementById(optionId(activeIndex))?.scrollIntoView?.({ block: "nearest" });
    // optionId depends only on listId.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, activeIndex]);

  const choose = (person: PickablePerson) => {
    pick(person.id);
    close();
  };

  const keyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setActive(Math.max(0, Math.min(suggestions.length - 1, activeIndex + step)));
    } else if (event.key === "Enter") {
      event.preventDefault();
      if (suggestions.length > 0) choose(suggestions[activeIndex]);
    } else if (event.key === "Escape") {
      event.preventDefault();
      close();
    }
  };

  return (
    <div className="person-picker" ref={root}>
      <button type="button" className="chip-button" aria-expanded={open} onClick={() => (open ? close() : setOpen(true))}>
        {"+ "}
        {t("people.person")}
      </button>
      {open && (
        <div className="popover" role="dialog" aria-label={t("people.add")} ref={popover}>
          <input
            ref={searchBox}
            role="combobox"
            aria-expanded={suggestions.length > 0}
            aria-controls={listId}
            aria-autocomplete="list"
            aria-activedescendant={suggestions.length > 0 ? optionId(activeIndex) : undefined}
            aria-label={t("people.search")}
            placeholder={t("people.search")}
            value={search}
            onChange={(event) => {
              setSearch(event.target.value);
              setActive(0);
            }}
            onKeyDown={keyDown}
          />
          {suggestions.length > 0 ? (
            <ul className="popover-list" role="listbox" id={listId}>
              {suggestions.map((person, index) => (
                <li
                  key={person.id}
                  id={optionId(index)}
                  role="option"
                  aria-selected={index === activeIndex}
                  className={index === activeIndex ? "popover-option active" : "popover-option"}
                  onMouseMove={() => index !== activeIndex && setActive(index)}
                  // Keeps the focus in the search box.
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => choose(person)}
                >
                  <span className="person-option-name" title={clientName(person)}>
                    {clientName(person)}
                  </span>
                  {person.email && " "}
                  {person.email && (
                    <small className="muted person-option-email" title={person.email}>
                      {person.email}
                    </small>
                  )}
                </li>
              ))}
            </ul>
          ) : (
            <p className="muted">{t("people.noMatch", { query: search.trim() })}</p>
          )}
        </div>
      )}
    </div>
  );
}
