// The coloured chip in which a label is shown everywhere.
import type { Label } from "../backend/types";
import { t } from "../i18n/texts";

/** A label's name in its colour ("slate" when it has none); with `onRemove`
 * it ends in a small "×" button that removes the label. */
export function LabelChip({ label, onRemove }: { label: Label; onRemove?: () => void }) {
  return (
    <span className={`label-chip label-${label.colour ?? "slate"}`}>
      <span className="label-chip-name">{label.name}</span>
      {onRemove && (
        <button
          type="button"
          className="label-chip-remove"
          aria-label={t("labels.remove", { name: label.name })}
          onClick={onRemove}
        >
          ×
        </button>
      )}
    </span>
  );
}
