// The stored copy of an earlier export, shown over everything else. The
// stored HTML passes through cleanExportHtml before it is inserted.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import { Layer } from "../../components/Layer";
import { t } from "../../i18n/texts";
import { cleanExportHtml } from "./cleanExportHtml";
import { useLoaded } from "../../state/loaded";

type CopyState = { kind: "opening" } | { kind: "none" } | { kind: "failed"; text: string } | { kind: "shown"; html: string };

export function ExportCopyView({ exportId, onClose }: { exportId: number; onClose: () => void }) {
  useTranslation();
  const [state, setState] = useState<CopyState>({ kind: "opening" });
  const close = useRef<HTMLButtonElement>(null);

  useLoaded(
    () => api.exportDocument(exportId),
    [exportId],
    (html) => setState(html === null ? { kind: "none" } : { kind: "shown", html: cleanExportHtml(html) }),
    (failure) => setState({ kind: "failed", text: failureText(failure) }),
  );

  useEffect(() => close.current?.focus(), []);

  // Escape closes this view alone: caught before every other handler of the
  // window and stopped there, so a dialog below stays open.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopImmediatePropagation();
      onClose();
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, [onClose]);

  let body;
  if (state.kind === "opening") body = <p className="muted export-gathering">{t("export.copy.opening")}</p>;
  else if (state.kind === "none") body = <p className="muted export-gathering">{t("export.copy.none")}</p>;
  else if (state.kind === "failed")
    body = (
      <p className="error export-gathering" role="alert">
        {state.text}
      </p>
    );
  else body = <div dangerouslySetInnerHTML={{ __html: state.html }} />;

  return (
    <Layer>
      <div className="export-overlay export-copy" role="dialog" aria-modal="true" aria-label={t("export.copy.title")}>
        <div className="export-copy-bar">
          <span>
            <strong>{t("export.copy.title")}</strong>
            {" · " + t("export.copy.note")}
          </span>
          <button ref={close} type="button" onClick={onClose}>
            {t("common.close")}
          </button>
        </div>
        <div className="export-preview">{body}</div>
      </div>
    </Layer>
  );
}
