// A field label that shows an about card with the field's guidance and an
// example when the pointer rests on it.
import { t } from "../i18n/texts";
import { Layer, useAnchoredCard, useDelay, type Placement } from "./Layer";

export const ABOUT_DELAY_MS = 300;

const PLACEMENT: Placement = { x: (rect) => rect.left - 4, gap: 6, edge: 8, bottomRoom: 160 };

export function AboutLabel({
  label,
  htmlFor,
  guidance,
  example,
}: {
  label: string;
  htmlFor: string;
  guidance?: string | null;
  example?: string | null;
}) {
  const about = useAnchoredCard<HTMLLabelElement>(PLACEMENT);
  const delay = useDelay();
  const hide = () => {
    delay.cancel();
    about.hide();
  };

  return (
    <>
      <label
        ref={about.anchor}
        htmlFor={htmlFor}
        className="about-label"
        onPointerEnter={() => delay.later(about.show, ABOUT_DELAY_MS)}
        onPointerLeave={hide}
        onPointerDown={hide}
      >
        {label}
      </label>
      {about.shown && (
        <Layer>
          <div ref={about.card} className={`about-card${about.above ? " above" : ""}`} aria-hidden="true" style={about.style}>
            {guidance && <p>{guidance}</p>}
            {example && (
              <p>
                <span className="muted">{t("fields.example")}</span> {example}
              </p>
            )}
          </div>
        </Layer>
      )}
    </>
  );
}
