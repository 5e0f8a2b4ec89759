// A button with a tooltip, used for every icon-only button: the tooltip shows
// 350 ms after the pointer enters, at once on keyboard focus, and names the
// button's shortcut when it has one.
import { useEffect, useId, type ButtonHTMLAttributes, type ReactNode } from "react";

import { shortcutText, type Shortcut } from "../lib/shortcuts";
import { Layer, useAnchoredCard, useDelay, type Placement } from "./Layer";

export const TIP_DELAY_MS = 350;

const PLACEMENT: Placement = { x: (rect) => rect.left + rect.width / 2, centred: true, gap: 6, edge: 6, bottomRoom: 40 };

export interface TipButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children"> {
  label: string;
  shortcut?: Shortcut;
  children: ReactNode;
}

export function TipButton({
  label,
  shortcut,
  children,
  onPointerEnter,
  onPointerLeave,
  onPointerDown,
  onFocus,
  onBlur,
  type = "button",
  ...rest
}: TipButtonProps) {
  const tip = useAnchoredCard<HTMLButtonElement>(PLACEMENT);
  const delay = useDelay();
  const keysId = useId();

  const hide = () => {
    delay.cancel();
    tip.hide();
  };

  // A tooltip goes with its control: once the button moves (a list reloaded
  // around it), goes away or is disabled, its tooltip goes too, instead of
  // staying where the button was.
  const { shown, anchor, hide: hideTip } = tip;
  useEffect(() => {
    if (!shown) return;
    const button = anchor.current;
    const first = button?.getBoundingClientRect();
    let frame = 0;
    const watch = () => {
      const now = button?.isConnected ? button.getBoundingClientRect() : null;
      if (!first || !now || button!.disabled || now.left !== first.left || now.top !== first.top) {
        hideTip();
        return;
      }
      frame = window.requestAnimationFrame(watch);
    };
    frame = window.requestAnimationFrame(watch);
    return () => window.cancelAnimationFrame(frame);
    // The hide action is the card's own for the life of this button.
  }, [shown]);

  return (
    <>
      <button
        ref={tip.anchor}
        type={type}
        aria-label={label}
        aria-describedby={tip.shown && shortcut ? keysId : undefined}
        {...rest}
        onPointerEnter={(event) => {
          delay.later(tip.show, TIP_DELAY_MS);
          onPointerEnter?.(event);
        }}
        onPointerLeave={(event) => {
          hide();
          onPointerLeave?.(event);
        }}
        onPointerDown={(event) => {
          hide();
          onPointerDown?.(event);
        }}
        onFocus={(event) => {
          if (focusFromKeyboard(event.currentTarget)) {
            delay.cancel();
            tip.show();
          }
          onFocus?.(event);
        }}
        onBlur={(event) => {
          hide();
          onBlur?.(event);
        }}
      >
        {children}
      </button>
      {tip.shown && (
        <Layer>
          <div ref={tip.card} role="tooltip" className={`tooltip${tip.above ? " above" : ""}`} style={tip.style}>
            {label}
            {shortcut && <kbd id={keysId}>{shortcutText(shortcut)}</kbd>}
          </div>
        </Layer>
      )}
    </>
  );
}

function focusFromKeyboard(element: Element): boolean {
  try {
    return element.matches(":focus-visible");
  } catch {
    return false;
  }
}
