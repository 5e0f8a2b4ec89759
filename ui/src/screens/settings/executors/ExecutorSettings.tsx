// The professional executors' section of the settings: where the contact
// lists are kept, the lists with their executors, passwords and folders, the
// labels that decide who is on them, the practitioner's details and the log
// of list files saved and removed. Every change is a backend command; the
// section keeps only what it shows and reads it all again every 5 seconds.
// A list password is shown only on its list's row after the owner check and
// is never written anywhere but the clipboard when asked.
import { useCallback, useId, useState, type FormEvent } from "react";

import { api } from "../../../backend/api";
import type { CloudProvider } from "../../../backend/executors";
import { HelpTip } from "../../../components/HelpTip";
import { SettingsCard } from "../../../components/Settings";
import { t } from "../../../i18n/texts";
import { useMounted } from "../../../state/loaded";
import { ExecutorDialog } from "./ExecutorDialog";
import { DetailField, ListRow } from "./ListRow";
import { LOG_ROWS_SHOWN, SERVICES, serviceOf, timeText, type Dialog, type ShownPassword } from "./model";
import { useExecutors } from "./useExecutors";

export function ExecutorSettings() {
  const { status, contactLabels, log, error, setError, busy, load, run } = useExecutors();
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [newName, setNewName] = useState("");
  const [rename, setRename] = useState<{ id: number; text: string } | null>(null);
  const [adding, setAdding] = useState<{ listId: number; text: string } | null>(null);
  const [renew, setRenew] = useState(true);
  const [shown, setShown] = useState<ShownPassword | null>(null);
  const [allLog, setAllLog] = useState(false);
  const newNameId = useId();
  const mounted = useMounted();

  // Stable, so that a poll does not make the open dialog take the focus back.
  const closeDialog = useCallback(() => setDialog(null), []);

  if (!status) {
    return <p className="muted">{error ?? t("common.loading")}</p>;
  }

  const service = serviceOf(status.provider);
  const anyFolder = status.lists.some((list) => list.folder !== null);
  const shownName = status.therapist_name.trim() || t("executor.yourName");

  const pickService = (target: CloudProvider | null) => {
    if (target === status.provider) return;
    if (anyFolder) setDialog({ kind: "service", target });
    else void run(() => api.setExecutorProvider(target));
  };

  const copyPassword = async () => {
    if (!shown) return;
    try {
      await navigator.clipboard.writeText(shown.password);
      setShown((was) => (was && was.listId === shown.listId ? { ...was, copied: true } : was));
    } catch {
      setError(t("executor.copyFailed"));
    }
  };

  const tickLabel = (id: number, on: boolean) => {
    const ids = on ? [...status.label_ids, id] : status.label_ids.filter((other) => other !== id);
    void run(() => api.setExecutorLabels(ids));
  };

  const addWithList = (event: FormEvent) => {
    event.preventDefault();
    const name = newName;
    if (name.trim() === "") return;
    void run(async () => {
      const id = await api.addExecutorList(name);
      if (mounted()) setNewName("");
      if (service) await api.chooseExecutorFolder(id);
    });
  };

  const errorLine = error ?? status.error;
  const rows = allLog ? log : log.slice(0, LOG_ROWS_SHOWN);

  return (
    <div className="executor-settings">
      <p className="executor-intro">
        {t("executor.intro")}{" "}
        <HelpTip label={t("executor.help.label")}>
          <span className="help-paragraph">{t("executor.help.lists")}</span>
          <span className="help-paragraph">
            <strong>{t("executor.help.sharingLabel")}</strong>{" "}
            {[
              t("executor.help.sharing"),
              t(service === "google" ? "executor.help.shareGoogle" : "executor.help.shareICloud"),
              t("executor.help.sharingStays"),
            ].join(" ")}
          </span>
          <span className="help-paragraph">
            <strong>{t("executor.help.passwordsLabel")}</strong> {t("executor.help.passwords")}
          </span>
          <span className="help-paragraph">
            {t("executor.help.fileName", { name: shownName })}
            {!status.google_available && " " + t("executor.help.googleNeeded")}
          </span>
        </HelpTip>
      </p>

      {errorLine && (
        <p className="alert" role="alert">
          {errorLine}
        </p>
      )}

      <SettingsCard title={t("executor.where")}>
        <div className="executor-services" role="radiogroup" aria-label={t("executor.where")}>
          <label className="check">
            <input
              type="radio"
              name="executor-service"
              checked={status.provider === null}
              disabled={busy}
              onChange={() => pickService(null)}
            />
            {t("executor.off")}
          </label>
          {SERVICES.map(({ id, name }) => {
            const available = id === "icloud" ? status.icloud_available : status.google_available;
            return (
              <label key={id} className="check">
                <input
                  type="radio"
                  name="executor-service"
                  checked={status.provider === id}
                  disabled={busy || !available}
                  onChange={() => pickService(id)}
                />
                {name}
                {!available && <span className="muted"> {t("executor.notSetUp")}</span>}
              </label>
            );
          })}
        </div>
      </SettingsCard>

      <SettingsCard title={t("executor.people")}>
        {status.lists.length === 0 && <p className="muted">{t("executor.none")}</p>}
        <ul className="executor-lists">
          {status.lists.map((list) => (
            <ListRow
              key={list.id}
              list={list}
              service={service}
              busy={busy}
              shown={shown?.listId === list.id ? shown : null}
              rename={rename}
              adding={adding?.listId === list.id ? adding.text : null}
              onRun={run}
              onRename={setRename}
              onAdding={(text) => setAdding(text === null ? null : { listId: list.id, text })}
              onShow={(password) => setShown({ listId: list.id, password, copied: false })}
              onHide={() => setShown(null)}
              onCopy={() => void copyPassword()}
              onTakeOff={(executor) => {
                setRenew(true);
                setDialog({ kind: "removePerson", list, executor });
              }}
              onNewPassword={() => setDialog({ kind: "newPassword", list })}
              onRemoveList={() => setDialog({ kind: "removeList", list })}
            />
          ))}
        </ul>
        <form className="executor-new" onSubmit={addWithList}>
          <input
            id={newNameId}
            type="text"
            placeholder={t("executor.name")}
            aria-label={t("executor.newName")}
            value={newName}
            onChange={(event) => setNewName(event.target.value)}
          />
          <button type="submit" disabled={busy || newName.trim() === ""}>
            {t("executor.addWithList")}
          </button>
        </form>
        <p className="muted">{t("executor.addExisting")}</p>
      </SettingsCard>

      <SettingsCard title={t("executor.clientsTitle")}>
        <p className="setting-help">{t("executor.clientsHelp")}</p>
        {status.label_ids.length === 0 && contactLabels.length > 0 && (
          <p className="alert" role="alert">
            {t("executor.noLabel")}
          </p>
        )}
        {contactLabels.length === 0 ? (
          <p className="muted">{t("executor.noClientLabels")}</p>
        ) : (
          <div className="executor-labels">
            {contactLabels.map((label) => {
              const ticked = status.label_ids.includes(label.id);
              const onlyOne = ticked && status.label_ids.length === 1;
              return (
                <label key={label.id} className="check" title={onlyOne ? t("executor.oneLabelNeeded") : undefined}>
                  <input
                    type="checkbox"
                    checked={ticked}
                    disabled={busy || onlyOne}
                    onChange={(event) => tickLabel(label.id, event.target.checked)}
                  />
                  {label.name}
                </label>
              );
            })}
          </div>
        )}
        <p className="muted">{t("executor.sampleNever")}</p>
      </SettingsCard>

      <SettingsCard title={t("executor.details")}>
        <p className="setting-help">{t("executor.detailsHelp")}</p>
        <DetailField field="therapist_name" label={t("executor.yourName")} value={status.therapist_name} onSaved={load} />
        <DetailField field="registration" label={t("executor.registration")} value={status.registration} onSaved={load} />
        <DetailField field="notes" label={t("bin.notes")} value={status.notes} onSaved={load} multiline />
      </SettingsCard>

      <SettingsCard
        title={t("executor.log.title")}
        action={
          service && (
            <button type="button" className="link" disabled={busy} onClick={() => void run(() => api.writeExecutorLists())}>
              {t("executor.log.updateAll")}
            </button>
          )
        }
      >
        {log.length === 0 ? (
          <p className="muted">{t("executor.log.none")}</p>
        ) : (
          <>
            <table className="executor-log">
              <thead>
                <tr>
                  <th scope="col">{t("executor.log.when")}</th>
                  <th scope="col">{t("executor.log.for")}</th>
                  <th scope="col">{t("executor.log.what")}</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((row) => (
                  <tr key={row.id}>
                    <td>{timeText(row.at)}</td>
                    <td>{row.executors}</td>
                    <td>
                      {row.event === "written"
                        ? t("executor.log.saved", { clients: t("clients.count", { count: row.clients ?? 0 }) })
                        : t("executor.log.removed")}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
            {log.length > LOG_ROWS_SHOWN && (
              <button type="button" className="link" onClick={() => setAllLog((was) => !was)}>
                {allLog ? t("executor.log.showFewer") : t("executor.log.showAll", { count: log.length })}
              </button>
            )}
          </>
        )}
      </SettingsCard>

      {dialog && (
        <ExecutorDialog
          dialog={dialog}
          renew={renew}
          onRenew={setRenew}
          onCancel={closeDialog}
          onDone={async (password) => {
            if (password !== undefined && "list" in dialog) {
              const listId = dialog.list.id;
              setShown((was) =>
                password !== null ? { listId, password, copied: false } : was?.listId === listId ? null : was,
              );
            }
            setDialog(null);
            await load();
          }}
        />
      )}
    </div>
  );
}
