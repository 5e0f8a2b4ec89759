// The lock screen: unlock with Touch ID or the recovery key, or restore from
// a backup. On first run the same button creates the key and the database.
import { useState, type FormEvent } from "react";

import { Alert } from "../../components/Alert";
import { useAppInfo } from "../../state/appInfo";
import appIcon from "../../assets/app-icon.png";
import { t } from "../../i18n/texts";
import { LockIcon } from "../../components/icons";
import { RecoveryKeyInput } from "../../components/RecoveryKeyInput";
import { RestorePanel } from "./RestorePanel";
import type { LockReason, Overview, Status } from "../../backend/types";
import { lockReasonText } from "./lockReason";

type Mode = "unlock" | "recovery" | "restore";

export interface LockScreenProps {
  status: Status | null;
  reason: LockReason;
  busy: boolean;
  error: string | null;
  onUnlock: () => void;
  onRecoveryUnlock: (recoveryKey: string) => void;
  onRestored: (overview: Overview) => void;
}

export function LockScreen({ status, reason, busy, error, onUnlock, onRecoveryUnlock, onRestored }: LockScreenProps) {
  const [mode, setMode] = useState<Mode>("unlock");
  const [recoveryKey, setRecoveryKey] = useState("");
  const firstRun = status !== null && !status.database_exists;

  if (mode === "restore") {
    return (
      <div className="lock-screen">
        <div className="panel">
          <RestorePanel needsKey={firstRun} onRestored={onRestored} onCancel={() => setMode("unlock")} />
        </div>
      </div>
    );
  }

  const submitRecovery = (event: FormEvent) => {
    event.preventDefault();
    if (busy || recoveryKey.trim() === "") return;
    onRecoveryUnlock(recoveryKey);
  };

  return (
    <div className="lock-screen">
      <div className="lock-card">
        <div className="lock-icon">
          <img className="app-icon" src={appIcon} alt="" width={88} height={88} draggable={false} />
          <span className="lock-badge">
            <LockIcon size={14} />
          </span>
        </div>
        <h1 className="lock-heading">Orrimel</h1>
        <p className="lead" data-testid="lock-lead">
          {firstRun ? t("lock.firstRun") : lockReasonText(reason, status)}
        </p>

        {mode === "unlock" ? (
          <button type="button" className="primary wide" autoFocus disabled={busy} onClick={onUnlock}>
            {busy ? t("lock.waitingTouchId") : firstRun ? t("lock.setUpTouchId") : t("lock.unlockTouchId")}
          </button>
        ) : (
          <form className="stack" onSubmit={submitRecovery}>
            <label className="field">
              <span>{t("recovery.label")}</span>
              <RecoveryKeyInput value={recoveryKey} onChange={(event) => setRecoveryKey(event.target.value)} autoFocus />
            </label>
            <button type="submit" className="primary wide" disabled={busy || recoveryKey.trim() === ""}>
              {busy ? t("lock.unlocking") : t("lock.unlockRecovery")}
            </button>
          </form>
        )}

        <Alert text={error} />

        <div className="links">
          {mode === "recovery" ? (
            <button type="button" className="link" onClick={() => setMode("unlock")}>
              {t("lock.useTouchId")}
            </button>
          ) : (
            !firstRun && (
              <button type="button" className="link" onClick={() => setMode("recovery")}>
                {t("lock.useRecovery")}
              </button>
            )
          )}
          <button type="button" className="link" onClick={() => setMode("restore")}>
            {t("restore.title")}
          </button>
        </div>

        {status?.dev_build && <p className="note">{t("lock.devBuild")}</p>}
        <VersionLine />
      </div>
    </div>
  );
}

function VersionLine() {
  const info = useAppInfo();
  if (!info) return null;
  return (
    <p className="version" data-testid="version">
      {t("about.short", { version: info.version, build: info.build })}
    </p>
  );
}
