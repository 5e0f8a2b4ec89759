// A confirmation before something drastic: a modal alert dialog that keeps a
// failure's text and stays open so the user may try again or cancel.
import { useEffect, useId, useRef, useState, type ReactNode } from "react";

import { failureText } from "../backend/bridge";
import { t } from "../i18n/texts";
import { Layer } from "./Layer";
import { useMounted } from "../state/loaded";

export interface ConfirmDialogProps {
  title: string;
  body: ReactNode;
  confirmLabel: string;
  danger?: boolean;
  /** Replaces the confirm label while onConfirm runs. */
  busyLabel?: string;
  /** May fail; on success the caller closes the dialog. */
  onConfirm: () => Promise<unknown> | unknown;
  onCancel: () => void;
}

export function ConfirmDialog({ title, body, confirmLabel, danger = false, busyLabel, onConfirm, onCancel }: ConfirmDialogProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const cancelButton = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const bodyId = useId();
  const mounted = useMounted();
  const busyNow = useRef(false);
  busyNow.current = busy;

  useEffect(() => {
    cancelButton.current?.focus();
    // Escape is caught before any other handler of the page, so it closes
    // only this dialog and not the panel or view behind it.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!busyNow.current) onCancel();
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => {
      window.removeEventListener("keydown", onKey, { capture: true });
    };
  }, [onCancel]);

  const confirm = async () => {
    setBusy(true);
    setError(null);
    try {
      await onConfirm();
    } catch (failure) {
      if (!mounted()) return;
      setError(failureText(failure));
      setBusy(false);
    }
  };

  return (
    <Layer>
      <div className="dialog-backdrop" onClick={() => !busy && onCancel()}>
        <div
          className="dialog"
          role="alertdialog"
          aria-modal="true"
          aria-labelledby={titleId}
          aria-describedby={bodyId}
          onClick={(event) => event.stopPropagation()}
        >
          <h2 id={titleId} className="dialog-title">
            {title}
          </h2>
          <div id={bodyId} className="dialog-body">
            {body}
          </div>
          {error && (
            <p className="alert" role="alert">
              {error}
            </p>
          )}
          <div className="buttons">
            <button type="button" ref={cancelButton} disabled={busy} onClick={onCancel}>
              {t("common.cancel")}
            </button>
            <button type="button" className={danger ? "danger" : "primary"} disabled={busy} onClick={() => void confirm()}>
              {busy && busyLabel ? busyLabel : confirmLabel}
            </button>
          </div>
        </div>
      </div>
    </Layer>
  );
}
