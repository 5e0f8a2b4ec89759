// Choosing, removing and creating the labels of a client or a session. The
// picker calls no command itself: its owner does, and shows any failure.
import { useCallback, useRef, useState, type KeyboardEvent } from "react";

import { t } from "../i18n/texts";
import type { Label } from "../backend/types";
import { LabelChip } from "./LabelChip";
import { usePressOutside } from "./usePressOutside";

export interface LabelPickerProps {
  /** Every label, in the order of the label list. */
  labels: Label[];
  chosen: number[];
  kind: "contact" | "session";
  toggle: (label: Label, on: boolean) => void;
  create: (name: string) => void;
}

const sameName = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

export function LabelPicker({ labels, chosen, kind, toggle, create }: LabelPickerProps) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const root = useRef<HTMLDivElement>(null);
  const opener = useRef<HTMLButtonElement>(null);

  const close = useCallback(() => {
    setOpen(false);
    setSearch("");
  }, []);
  usePressOutside(root, open, close);

  const ofKind = labels.filter((label) => label.applies_to === kind);
  const isChosen = (label: Label) => chosen.includes(label.id);
  const wanted = search.trim();
  const listed = ofKind.filter((label) => label.name.toLowerCase().includes(wanted.toLowerCase()));
  const exists = ofKind.some((label) => sameName(label.name, wanted));

  const createWanted = () => {
    create(wanted);
    setSearch("");
  };

  // Escape closes the picker from anywhere in it, its search box or one of
  // its boxes, and gives the focus back to the button that opened it.
  const popoverKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    close();
    opener.current?.focus();
  };

  const keyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" && wanted !== "") {
      event.preventDefault();
      const first = listed[0];
      if (first && sameName(first.name, wanted)) {
        toggle(first, !isChosen(first));
        setSearch("");
      } else if (!exists) {
        createWanted();
      }
    }
  };

  return (
    <div className="label-picker" ref={root}>
      {ofKind.filter(isChosen).map((label) => (
        <LabelChip key={label.id} label={label} onRemove={() => toggle(label, false)} />
      ))}
      <button
        ref={opener}
        type="button"
        className="chip-button"
        aria-expanded={open}
        onClick={() => (open ? close() : setOpen(true))}
      >
        {"+ "}
        {t("labels.label")}
      </button>
      {open && (
        <div className="popover" role="dialog" aria-label={t("labels.labels")} onKeyDown={popoverKeyDown}>
          <input
            autoFocus
            value={search}
            placeholder={t(kind === "contact" ? "labels.findContact" : "labels.findSession")}
            aria-label={t(kind === "contact" ? "labels.findContact" : "labels.findSession")}
            onChange={(event) => setSearch(event.target.value)}
            onKeyDown={keyDown}
          />
          <div className="popover-list">
            {listed.map((label) => (
              <label key={label.id} className="popover-option">
                <input type="checkbox" checked={isChosen(label)} onChange={(event) => toggle(label, event.target.checked)} />
                <LabelChip label={label} />
              </label>
            ))}
            {wanted !== "" && !exists && (
              <button type="button" className="popover-create" onClick={createWanted}>
                {t("labels.create", { name: wanted })}
              </button>
            )}
            {listed.length === 0 && wanted === "" && <p className="muted">{t("labels.none")}</p>}
          </div>
        </div>
      )}
    </div>
  );
}
