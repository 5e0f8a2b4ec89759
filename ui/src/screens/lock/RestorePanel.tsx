// Restores the records from a listed backup or from a file the user picks.
// Used on the lock screen and in the backups settings.
import { useEffect, useRef, useState, type FormEvent } from "react";

import { Alert } from "../../components/Alert";
import { direct } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { Backup, Overview } from "../../backend/types";
import { formatFileSize } from "../../i18n/format";
import { t } from "../../i18n/texts";
import { formatTakenAt } from "../../lib/naming";
import { RecoveryKeyInput } from "../../components/RecoveryKeyInput";
import { encodeFileName, MAX_LISTED_BACKUPS } from "./lockReason";
import { useMounted } from "../../state/loaded";

export interface RestorePanelProps {
  /** The recovery key is required (a new machine, or no database yet). */
  needsKey: boolean;
  onRestored: (overview: Overview) => void;
  onCancel: () => void;
}

export function RestorePanel({ needsKey, onRestored, onCancel }: RestorePanelProps) {
  const [backups, setBackups] = useState<Backup[] | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [chosenName, setChosenName] = useState("");
  const [file, setFile] = useState<File | null>(null);
  const [recoveryKey, setRecoveryKey] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const mounted = useMounted();

  useEffect(() => {
    direct.backups().then(
      (list) => {
        if (!mounted()) return;
        setBackups(list);
        if (list.length > 0) setChosenName(list[0].name);
      },
      (failure) => {
        if (!mounted()) return;
        setBackups([]);
        setListError(failureText(failure));
      },
    );
  }, []);

  const pickFile = (picked: File | undefined) => {
    if (chooser.current) chooser.current.value = "";  // so the same file can be picked again
    if (!picked) return;
    setFile(picked);
    setChosenName("");
    setError(null);
  };

  const chooseBackup = (name: string) => {
    setChosenName(name);
    setFile(null);
  };

  const fileChosen = file !== null && chosenName === "";
  const canRestore = !busy && (chosenName !== "" || fileChosen) && !(needsKey && recoveryKey.trim() === "");

  const restore = async (event: FormEvent) => {
    event.preventDefault();
    if (!canRestore) return;
    setBusy(true);
    setError(null);
    const key = recoveryKey.trim();
    try {
      let overview: Overview;
      if (fileChosen) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        const headers: Record<string, string> = { "x-file-name": encodeFileName(file.name) };
        if (key !== "") headers["x-recovery-key"] = key;
        overview = await direct.restoreFile(bytes, headers);
      } else {
        overview = await direct.restore(chosenName, key === "" ? null : key);
      }
      if (!mounted()) return;
      setBusy(false);
      onRestored(overview);
    } catch (failure) {
      if (!mounted()) return;
      setError(failureText(failure));
      setBusy(false);
    }
  };

  const listed = (backups ?? []).slice(0, MAX_LISTED_BACKUPS);

  return (
    <form className="restore-panel stack" onSubmit={restore}>
      <h1>{t("restore.title")}</h1>
      <p className="muted">{t("restore.intro")}</p>

      {backups === null ? (
        <p className="muted">{t("restore.looking")}</p>
      ) : (
        backups.length === 0 && (
          <p className="muted" data-testid="no-backups">
            {listError ?? t("restore.none")} {t("restore.canChooseFile")}
          </p>
        )
      )}

      {(listed.length > 0 || file) && (
        <div className="choices" role="radiogroup" aria-label={t("restore.backups")}>
          {file && (
            <label className="choice">
              <input type="radio" name="backup" checked={chosenName === ""} onChange={() => setChosenName("")} />
              <span className="choice-name">{file.name}</span>
              <span className="muted">{formatFileSize(file.size)}</span>
            </label>
          )}
          {listed.map((backup) => (
            <label className="choice" key={backup.name}>
              <input
                type="radio"
                name="backup"
                value={backup.name}
                checked={chosenName === backup.name}
                onChange={() => chooseBackup(backup.name)}
              />
              <span className="choice-name">{formatTakenAt(backup.taken_at)}</span>
              <span className="muted">
                {backup.in_cloud_only ? t("restore.inICloud") : backup.bytes === null ? "" : formatFileSize(backup.bytes)}
              </span>
            </label>
          ))}
        </div>
      )}

      <div className="row">
        <button type="button" disabled={busy} onClick={() => chooser.current?.click()}>
          {t("restore.chooseFile")}
        </button>
        <span className="muted">{t("restore.chooseFileHint")}</span>
        <input
          ref={chooser}
          type="file"
          hidden
          data-testid="restore-file"
          onChange={(event) => pickFile(event.target.files?.[0])}
        />
      </div>

      <label className="field">
        <span>
          {t("recovery.label")}
          {!needsKey && <span className="muted"> {t("restore.keyOnlyNewMac")}</span>}
        </span>
        <RecoveryKeyInput value={recoveryKey} onChange={(event) => setRecoveryKey(event.target.value)} />
      </label>

      <Alert text={error} />

      <div className="buttons">
        <button type="button" disabled={busy} onClick={onCancel}>
          {t("common.cancel")}
        </button>
        <button type="submit" className="primary" disabled={!canRestore}>
          {busy ? t("restore.restoring") : t("restore.restoreThis")}
        </button>
      </div>
    </form>
  );
}
