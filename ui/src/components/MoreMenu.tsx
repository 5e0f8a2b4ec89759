// A button of three dots that opens a menu of further actions, moved through
// with the arrow keys.
import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { flushSync } from "react-dom";

import { t } from "../i18n/texts";
import { DotsIcon } from "./icons";
import { TipButton } from "./TipButton";

export interface MoreMenuItem {
  /** The item's text, also its identity. */
  label: string;
  icon?: ReactNode;
  danger?: boolean;
  onSelect: () => void;
}

export function MoreMenu({ label, items }: { label?: string; items: MoreMenuItem[] }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const menuId = useId();
  const name = label ?? t("common.moreActions");

  const itemButtons = () => Array.from(menu.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]') ?? []);
  const trigger = () => root.current?.querySelector<HTMLButtonElement>("button[aria-haspopup]") ?? null;

  useEffect(() => {
    if (!open) return;
    itemButtons()[0]?.focus();
    const onPress = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const buttons = itemButtons();
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (buttons.length === 0) return;
      const step = event.key === "ArrowDown" ? 1 : -1;
      const next = at < 0 ? 0 : (at + step + buttons.length) % buttons.length;
      buttons[next].focus();
    } else if (event.key === "Escape" || event.key === "Tab") {
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
      trigger()?.focus();
    }
  };

  return (
    <div className="more-menu" ref={root}>
      <TipButton
        label={name}
        className="icon-button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        onClick={() => setOpen((was) => !was)}
      >
        <DotsIcon />
      </TipButton>
      {open && (
        <div className="menu" role="menu" id={menuId} aria-label={name} ref={menu} onKeyDown={onKeyDown}>
          {items.map((item) => (
            <button
              key={item.label}
              type="button"
              role="menuitem"
              className={item.danger ? "danger" : undefined}
              onClick={() => {
                // Closed before the action runs, so the action may open a
                // dialog or move the focus.
                flushSync(() => setOpen(false));
                item.onSelect();
              }}
            >
              {item.icon}
              <span>{item.label}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
