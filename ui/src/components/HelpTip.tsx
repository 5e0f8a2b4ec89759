// An information button with a help card, shown on pointer entry, on focus
// and on a click.
import { useId, type ReactNode } from "react";

import { InfoIcon } from "./icons";
import { Layer, useAnchoredCard, type Placement } from "./Layer";

const PLACEMENT: Placement = { x: (rect) => rect.left - 8, gap: 6, edge: 8, bottomRoom: 300 };

export function HelpTip({ label, children }: { label: string; children: ReactNode }) {
  const help = useAnchoredCard<HTMLButtonElement>(PLACEMENT);
  const helpId = useId();

  return (
    <>
      <button
        ref={help.anchor}
        type="button"
        className="icon-button help-tip"
        aria-label={label}
        aria-describedby={helpId}
        onPointerEnter={help.show}
        onPointerLeave={help.hide}
        onFocus={help.show}
        onBlur={help.hide}
        onClick={() => (help.shown ? help.hide() : help.show())}
      >
        <InfoIcon />
      </button>
      <span id={helpId} className="visually-hidden">
        {children}
      </span>
      {help.shown && (
        <Layer>
          <div ref={help.card} className={`help-card${help.above ? " above" : ""}`} aria-hidden="true" style={help.style}>
            {children}
          </div>
        </Layer>
      )}
    </>
  );
}
