// The export dialog over the whole window: the form on the left, the export
// document as it will print on the right. While it is open the window's
// document title is the file name the save panel proposes.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { useFieldReference } from "../../state/fieldReference";
import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { ClientExport, Label } from "../../backend/types";
import { Layer } from "../../components/Layer";
import { useToast } from "../../components/Toast";
import { t } from "../../i18n/texts";
import { useDefaultCurrency } from "../../state/currency";
import { clientName } from "../../lib/naming";
import { ExportCopyView } from "./ExportCopyView";
import { dayTimeText, ExportDocument } from "./ExportDocument";
import { EXPORT_PASSWORD_MIN, exportPasswordLongEnough, newExportPassword } from "./password";

export const EXPORT_REASONS = ["subjectAccess", "clientCopy", "referral", "legal", "other"] as const;
export type ExportReason = (typeof EXPORT_REASONS)[number];

function twoDigits(n: number): string {
  return String(n).padStart(2, "0");
}

/** "Client record – {{name}} – {{date}} at {{time}}" with the local date as
 * YYYY-MM-DD and the local time as HH.MM.SS. */
export function exportFileName(name: string, prepared: string): string {
  const at = new Date(prepared);
  const date = `${at.getFullYear()}-${twoDigits(at.getMonth() + 1)}-${twoDigits(at.getDate())}`;
  const time = `${twoDigits(at.getHours())}.${twoDigits(at.getMinutes())}.${twoDigits(at.getSeconds())}`;
  return t("export.fileName", { name, stamp: t("export.fileStamp", { date, time }) });
}

function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

export function ExportDialog({
  clientId,
  labels,
  onClose,
}: {
  clientId: number;
  labels: readonly Label[];
  onClose: () => void;
}) {
  useTranslation();
  const { refs } = useFieldReference();
  const defaultCurrency = useDefaultCurrency();
  const toast = useToast();
  const [answer, setAnswer] = useState<ClientExport | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [reason, setReason] = useState<ExportReason>("subjectAccess");
  const [otherReason, setOtherReason] = useState("");
  const [requestedBy, setRequestedBy] = useState("");
  const [recipient, setRecipient] = useState("");
  const [includeNotes, setIncludeNotes] = useState(true);
  const [showNames, setShowNames] = useState(false);
  const [saving, setSaving] = useState(false);
  const [copyId, setCopyId] = useState<number | null>(null);
  const [prepared, setPrepared] = useState(() => new Date().toISOString());
  const [password, setPassword] = useState(newExportPassword);
  const [copied, setCopied] = useState(false);
  const otherInput = useRef<HTMLInputElement>(null);

  const load = useCallback(async () => {
    try {
      setAnswer(await api.clientExport(clientId));
    } catch (failure) {
      setError(failureText(failure));
    }
  }, [clientId]);
  useEffect(() => {
    void load();
  }, [load]);

  const name = answer
    ? clientName({ first_name: answer.client.fields.first_name, last_name: answer.client.fields.last_name })
    : null;
  const notesInExport = refs.find((ref) => ref.field === "notes.body")?.in_export ?? true;
  const notesIncluded = includeNotes && notesInExport;
  const reasonText = reason === "other" ? otherReason.trim() : t(`export.reasons.${reason}`);
  const passwordLongEnough = exportPasswordLongEnough(password);
  const canSave =
    answer !== null && reasonText !== "" && requestedBy.trim() !== "" && recipient.trim() !== "" && passwordLongEnough;
  const fileName = name !== null ? exportFileName(name, prepared) : null;

  // The title is the file name while the dialog is open; the one before
  // comes back when it closes.
  const titleBefore = useRef<string | null>(null);
  const shownDocument = useRef<HTMLElement>(null);
  useEffect(() => {
    if (fileName === null) return;
    if (titleBefore.current === null) titleBefore.current = document.title;
    document.title = fileName;
  }, [fileName]);
  useEffect(
    () => () => {
      if (titleBefore.current !== null) document.title = titleBefore.current;
    },
    [],
  );

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !saving && copyId === null) {
        event.preventDefault();
        onClose();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [saving, copyId, onClose]);

  useEffect(() => {
    if (reason === "other") otherInput.current?.focus();
  }, [reason]);

  const save = async () => {
    if (!canSave || saving || answer === null || name === null) return;
    setSaving(true);
    setError(null);
    const now = new Date().toISOString();
    setPrepared(now);
    try {
      await nextFrame();
      await nextFrame();
      const saved = await api.saveExport(clientId, {
        document: shownDocument.current?.outerHTML ?? "",
        reason: reasonText,
        requestedBy,
        recipient,
        includeNotes: notesIncluded,
        showNames,
        sessions: answer.sessions.length,
        password: password.trim(),
        fileName: exportFileName(name, now) + ".pdf",
      });
      if (saved !== null) {
        toast({ message: t("export.saved") });
        await load();
        setPassword(newExportPassword());
        setCopied(false);
      }
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setSaving(false);
    }
  };

  const copyPassword = async () => {
    try {
      await navigator.clipboard.writeText(password);
      setCopied(true);
    } catch {
      setError(t("export.copyFailed"));
    }
  };

  const sharedSessions = answer?.sessions.some((session) => session.others.length > 0) ?? false;

  return (
    <Layer>
      <div className="export-overlay" role="dialog" aria-modal="true" aria-labelledby="export-title">
        <div className="export-panel">
          <h2 id="export-title">{name !== null ? t("export.title", { name }) : t("export.titleRecord")}</h2>
          {/* The form scrolls; the title and the buttons stay in view. */}
          <div className="export-form">
            <p className="muted">{t("export.intro")}</p>
            <label className="export-field">
              <span>{t("export.why")}</span>
              <select value={reason} onChange={(event) => setReason(event.target.value as ExportReason)}>
                {EXPORT_REASONS.map((id) => (
                  <option key={id} value={id}>
                    {t(`export.reasons.${id}`)}
                  </option>
                ))}
              </select>
            </label>
            {reason === "other" && (
              <label className="export-field">
                <span>{t("history.facts.reason")}</span>
                <input ref={otherInput} type="text" value={otherReason} onChange={(event) => setOtherReason(event.target.value)} />
              </label>
            )}
            <label className="export-field">
              <span>{t("history.facts.requestedBy")}</span>
              <input
                type="text"
                value={requestedBy}
                placeholder={t("export.requestedByPlaceholder")}
                onChange={(event) => setRequestedBy(event.target.value)}
              />
            </label>
            {name !== null && name !== requestedBy && (
              <button type="button" className="link export-the-client" onClick={() => setRequestedBy(name)}>
                {t("export.theClient", { name })}
              </button>
            )}
            <label className="export-field">
              <span>{t("history.facts.sentTo")}</span>
              <input
                type="text"
                value={recipient}
                placeholder={t("export.sentToPlaceholder")}
                onChange={(event) => setRecipient(event.target.value)}
              />
            </label>
            <div className="export-options">
              <label className="check">
                <input
                  type="checkbox"
                  checked={notesIncluded}
                  disabled={!notesInExport}
                  onChange={(event) => setIncludeNotes(event.target.checked)}
                />
                <span>{t("export.includeNotes")}</span>
              </label>
              <label className="check">
                <input type="checkbox" checked={showNames} onChange={(event) => setShowNames(event.target.checked)} />
                <span>{t("export.showNames")}</span>
              </label>
              {!showNames && sharedSessions && <p className="hint">{t("export.namesHidden")}</p>}
              <p className="hint">{t("export.fieldsOff")}</p>
            </div>
            <div className="export-field">
              <label htmlFor="export-password">{t("export.password")}</label>
              <div className="export-password-row">
                <input
                  id="export-password"
                  className="mono"
                  type="text"
                  autoComplete="off"
                  spellCheck={false}
                  value={password}
                  onChange={(event) => {
                    setPassword(event.target.value);
                    setCopied(false);
                  }}
                />
                <button type="button" onClick={() => void copyPassword()}>
                  {copied ? t("common.copied") : t("common.copy")}
                </button>
                <button
                  type="button"
                  onClick={() => {
                    setPassword(newExportPassword());
                    setCopied(false);
                  }}
                >
                  {t("export.newPassword")}
                </button>
              </div>
              {passwordLongEnough ? (
                <p className="hint">{t("export.passwordHelp")}</p>
              ) : (
                <p className="hint error">{t("export.passwordShort", { count: EXPORT_PASSWORD_MIN })}</p>
              )}
            </div>
            {answer !== null && answer.exports.length > 0 && (
              <div className="export-earlier">
                <h3>{t("export.earlier")}</h3>
                <ul>
                  {answer.exports.map((entry) => (
                    <li key={entry.id}>
                      <strong>{dayTimeText(entry.exported_at)}</strong>
                      {" · " + entry.reason}
                      <div className="muted">
                        {t("export.requestedSent", { by: entry.requested_by, to: entry.recipient })}
                      </div>
                      <button type="button" className="link" onClick={() => setCopyId(entry.id)}>
                        {t("history.viewExport")}
                      </button>
                    </li>
                  ))}
                </ul>
              </div>
            )}
          </div>
          {error !== null && (
            <p className="error" role="alert">
              {error}
            </p>
          )}
          <div className="export-actions">
            <button type="button" disabled={saving} onClick={onClose}>
              {t("common.close")}
            </button>
            <button type="button" className="primary" disabled={!canSave || saving} onClick={() => void save()}>
              {saving ? t("save.saving") : t("export.savePdf")}
            </button>
          </div>
        </div>
        <div className="export-preview">
          {answer === null ? (
            error === null && <p className="muted export-gathering">{t("export.gathering")}</p>
          ) : (
            <ExportDocument
              answer={answer}
              labels={labels}
              defaultCurrency={defaultCurrency}
              documentRef={shownDocument}
              choices={{ prepared, reasonText, requestedBy, recipient, notesIncluded, showNames }}
            />
          )}
        </div>
      </div>
      {copyId !== null && <ExportCopyView exportId={copyId} onClose={() => setCopyId(null)} />}
    </Layer>
  );
}
