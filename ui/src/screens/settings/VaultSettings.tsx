// The security, backups and storage sections: what protects the records,
// the backups, and what the database holds.
import { useCallback, useId, useState } from "react";

import { direct } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { Overview, Status } from "../../backend/types";
import { Alert } from "../../components/Alert";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { SettingRow, SettingsCard } from "../../components/Settings";
import { texts, t } from "../../i18n/texts";
import { formatNumber } from "../../i18n/format";
import { formatTakenAt } from "../../lib/naming";
import { RestorePanel } from "../lock/RestorePanel";
import type { VaultSection } from "./sections";

function revealInFinder(what: "backups" | "database"): Promise<void> {
  return direct.revealInFinder(what).then(
    () => undefined,
    (error) => console.error(String(error)),
  );
}

interface BackupState {
  folder: string | null;
  latest: { name: string; taken_at: number } | null;
  count: number;
  error: string | null;
  pending: boolean;
}

interface ChainReport {
  entries: number;
  ok: boolean;
  first_bad_id: number | null;
  problem: string | null;
}

interface OverviewShape {
  cipher_version?: string;
  tables?: { table: string; rows: number }[];
  change_log?: ChainReport;
}

export interface VaultSettingsProps {
  part: VaultSection;
  status: Status;
  overview: Overview;
  onRefresh: () => void;
  onRestored: (overview: Overview) => void;
  /** Asks for the recovery key and shows it; answers the failure's text. */
  onShowKey: () => Promise<string | undefined>;
}

function Pill({ tone, children }: { tone: "good" | "bad" | "plain"; children: string }) {
  return <span className={`pill pill-${tone}`}>{children}</span>;
}

/** A table's shown name, or its own name when the page has none. */
export function tableName(table: string): string {
  const key = `security.tables.${table}`;
  return texts.exists(key) ? t(key) : table;
}

export function VaultSettings(props: VaultSettingsProps) {
  if (props.part === "security") return <SecurityPart {...props} />;
  if (props.part === "backups") return <BackupsPart {...props} />;
  return <StoragePart {...props} />;
}

function SecurityPart({ overview, onRefresh, onShowKey }: VaultSettingsProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [changing, setChanging] = useState(false);
  const closeChange = useCallback(() => setChanging(false), []);
  const log = (overview as OverviewShape).change_log;

  const showKey = async () => {
    setBusy(true);
    setError(null);
    try {
      setError((await onShowKey()) ?? null);
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <SettingsCard title={t("security.protection")}>
        <SettingRow label={t("security.encryption")} help={t("security.encryptionHelp")}>
          <Pill tone="good">{t("security.on")}</Pill>
        </SettingRow>
        <SettingRow
          label={t("security.changeLog")}
          help={
            <>
              <span>{t("security.changeLogHelp")}</span>
              {log && !log.ok && (
                <span className="alert" role="alert">
                  {" " + t("security.logProblem", { id: log.first_bad_id, problem: log.problem })}
                </span>
              )}
            </>
          }
        >
          {log && (
            <span className="field-line">
              <span>{t("security.entries", { count: log.entries })}</span>
              <Pill tone={log.ok ? "good" : "bad"}>{t(log.ok ? "security.verified" : "security.problemFound")}</Pill>
            </span>
          )}
        </SettingRow>
      </SettingsCard>
      <SettingsCard title={t("security.keysTitle")}>
        <SettingRow
          label={t("recovery.label")}
          help={
            <>
              <span>{t("security.recoveryHelp")}</span>
              <Alert text={error} />
            </>
          }
        >
          <button type="button" disabled={busy} onClick={() => void showKey()}>
            {t(busy ? "lock.waitingTouchId" : "security.showKey")}
          </button>
        </SettingRow>
        <SettingRow label={t("security.encryptionKey")} help={t("security.changeKeyHelp")}>
          <button type="button" onClick={() => setChanging(true)}>
            {t("security.changeKeyButton")}
          </button>
        </SettingRow>
      </SettingsCard>
      {changing && (
        <ConfirmDialog
          title={t("security.changeKey.title")}
          confirmLabel={t("security.changeKey.confirm")}
          busyLabel={t("security.changeKey.busy")}
          body={
            <>
              <p>{t("security.changeKey.body1")}</p>
              <p>{t("security.changeKey.body2")}</p>
            </>
          }
          onConfirm={async () => {
            await direct.changeKey();
            onRefresh();
          }}
          onCancel={closeChange}
        />
      )}
    </>
  );
}

function BackupsPart({ status, onRefresh, onRestored }: VaultSettingsProps) {
  const backup = status.backup as unknown as BackupState;
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [restoring, setRestoring] = useState(false);
  const closeRestore = useCallback(() => setRestoring(false), []);
  const panelId = useId();

  const pill = backup.error ? (
    <Pill tone="bad">{t("security.backup.paused")}</Pill>
  ) : !backup.latest ? (
    <Pill tone="plain">{t("security.backup.noneYet")}</Pill>
  ) : backup.pending ? (
    <Pill tone="plain">{t("security.backup.changesWaiting")}</Pill>
  ) : (
    <Pill tone="good">{t("security.backup.upToDate")}</Pill>
  );

  const backUp = async () => {
    setBusy(true);
    setError(null);
    try {
      await direct.backupNow();
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(false);
      onRefresh();
    }
  };

  return (
    <>
      <SettingsCard>
        <SettingRow
          label={t("security.backup.last")}
          help={
            <>
              <span className="field-line">
                <span>{backup.latest ? formatTakenAt(backup.latest.taken_at) : t("security.backup.notYet")}</span>
                {pill}
              </span>
              <Alert text={error ?? backup.error} />
              <span>{t("security.schedule")}</span>
            </>
          }
        >
          <button type="button" disabled={busy} onClick={() => void backUp()}>
            {t(busy ? "security.backup.backingUp" : "security.backup.now")}
          </button>
        </SettingRow>
        <SettingRow label={t("security.backupFolder")} help={t("security.backupFolderHelp", { count: backup.count })} stack>
          {backup.folder ? (
            <button type="button" className="link mono path-button" title={t("common.showInFinder")} onClick={() => void revealInFinder("backups")}>
              {backup.folder}
            </button>
          ) : (
            <span>—</span>
          )}
        </SettingRow>
        <SettingRow label={t("restore.title")} help={t("restore.intro")}>
          <button type="button" aria-expanded={restoring} aria-controls={panelId} onClick={() => setRestoring(!restoring)}>
            {t("security.restoreButton")}
          </button>
        </SettingRow>
      </SettingsCard>
      {restoring && (
        <div id={panelId}>
          <RestorePanel
            needsKey={false}
            onCancel={closeRestore}
            onRestored={(overview) => {
              setRestoring(false);
              onRestored(overview);
            }}
          />
        </div>
      )}
    </>
  );
}

function StoragePart({ status, overview }: VaultSettingsProps) {
  const shape = overview as OverviewShape;
  const path = (status as Status & { database_path?: string }).database_path ?? "";
  return (
    <>
      <SettingsCard>
        <SettingRow
          label={t("security.databaseFile")}
          help={t("security.databaseHelp") + (status.dev_build ? " " + t("security.devBuildNote") : "")}
          stack
        >
          <button type="button" className="link mono path-button" title={t("common.showInFinder")} onClick={() => void revealInFinder("database")}>
            {path}
          </button>
        </SettingRow>
        <SettingRow label={t("security.cipher")} help={t("security.cipherHelp")}>
          <span>{`SQLCipher ${shape.cipher_version ?? ""}`}</span>
        </SettingRow>
      </SettingsCard>
      <SettingsCard title={t("security.stored")}>
        <table className="table-counts" aria-label={t("security.tablesLabel")}>
          <tbody>
            {(shape.tables ?? []).map((row) => (
              <tr key={row.table}>
                <th scope="row">{tableName(row.table)}</th>
                <td className="number">{formatNumber(row.rows)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </SettingsCard>
    </>
  );
}
