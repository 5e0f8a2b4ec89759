// The page-wide layer: tooltips, cards, dialogs and toasts are drawn here,
// over the whole page and outside any scrolling or clipping container.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { createPortal } from "react-dom";

export function Layer({ children }: { children: ReactNode }) {
  return createPortal(children, document.body);
}

/** Holds a card's left edge between `margin` and the window's width minus
 * the card's width minus `margin`. */
export function clampLeft(left: number, width: number, margin: number): number {
  return Math.max(margin, Math.min(left, window.innerWidth - width - margin));
}

/** Where a card shows beside the control it belongs to. */
export interface Placement {
  /** The card's left edge before it is held inside the window, from the
   * control's box; with `centred`, the centre of the card instead. */
  x: (rect: DOMRect) => number;
  centred?: boolean;
  /** The distance between the control and the card. */
  gap: number;
  /** The least distance between the card and the window's left and right. */
  edge: number;
  /** Shown above the control when its bottom edge is this close to the
   * window's bottom, else below. */
  bottomRoom: number;
}

interface Place {
  x: number;
  y: number;
  above: boolean;
}

/** A card placed beside a control: `anchor` goes on the control, `card` on
 * the card; `show` places it from the control's box, and once it is laid out
 * it is held inside the window. */
export function useAnchoredCard<A extends HTMLElement>(placement: Placement) {
  const anchor = useRef<A>(null);
  const card = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<Place | null>(null);
  const [left, setLeft] = useState<number | null>(null);

  const show = () => {
    const rect = anchor.current?.getBoundingClientRect();
    if (!rect) return;
    const above = rect.bottom > window.innerHeight - placement.bottomRoom;
    setLeft(null);
    setPlace({ x: placement.x(rect), y: above ? rect.top - placement.gap : rect.bottom + placement.gap, above });
  };
  const hide = () => setPlace(null);

  useLayoutEffect(() => {
    if (!place || !card.current) return;
    const width = card.current.getBoundingClientRect().width;
    setLeft(clampLeft(placement.centred ? place.x - width / 2 : place.x, width, placement.edge));
    // The placement is fixed for a control; only a new place lays it out again.
  }, [place]);

  // Hidden until laid out, so it never shows at the wrong place.
  const style: CSSProperties | undefined = place
    ? { left: left ?? place.x, top: place.y, visibility: left === null ? "hidden" : undefined }
    : undefined;
  return { anchor, card, shown: place !== null, above: place?.above ?? false, style, show, hide };
}

/** One pending delayed action: `later` replaces any pending one, `cancel`
 * drops it; it is dropped when the owner goes away. */
export function useDelay() {
  const timer = useRef<number | null>(null);
  const cancel = () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  };
  const later = (action: () => void, ms: number) => {
    cancel();
    timer.current = window.setTimeout(() => {
      timer.current = null;
      action();
    }, ms);
  };
  useEffect(() => cancel, []);
  return { later, cancel };
}
