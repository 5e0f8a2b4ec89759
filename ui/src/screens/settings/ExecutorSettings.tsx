// The professional executors' section of the settings: where the contact
// lists are kept, the lists with their executors, passwords and folders, the
// labels that decide who is on them, the practitioner's details and the log
// of list files saved and removed. Every change is a backend command; the
// section keeps only what it shows and reads it all again every 5 seconds.
// A list password is shown only on its list's row after the owner check and
// is never written anywhere but the clipboard when asked.
import { useCallback, useEffect, useId, useState, type FormEvent, type ReactNode } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { CloudProvider, ExecutorDetail, ExecutorListStatus, ExecutorLogEntry, ExecutorStatus } from "../../backend/executors";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import type { Label } from "../../backend/types";
import { HelpTip } from "../../components/HelpTip";
import { MoreMenu } from "../../components/MoreMenu";
import { SaveMark, useSaveState } from "../../components/SaveState";
import { SettingRow, SettingsCard } from "../../components/Settings";
import { TipButton } from "../../components/TipButton";
import { t } from "../../i18n/texts";
import { formatDate, formatList, formatTime } from "../../i18n/format";
import { useMounted } from "../../state/loaded";

export const EXECUTOR_POLL_MS = 5000;
export const LOG_ROWS_SHOWN = 10;

/** The services in the order offered; their names are not translated. */
export const SERVICES: readonly { id: CloudProvider; name: string }[] = [
  { id: "icloud", name: "iCloud Drive" },
  { id: "google", name: "Google Drive" },
];

type Executor = ExecutorListStatus["executors"][number];

type Dialog =
  | { kind: "service"; target: CloudProvider | null }
  | { kind: "removeList"; list: ExecutorListStatus }
  | { kind: "removePerson"; list: ExecutorListStatus; executor: Executor }
  | { kind: "newPassword"; list: ExecutorListStatus };

interface ShownPassword {
  listId: number;
  password: string;
  copied: boolean;
}

function serviceOf(provider: string | null | undefined): CloudProvider | null {
  return provider === "icloud" || provider === "google" ? provider : null;
}

function serviceName(provider: CloudProvider): string {
  return SERVICES.find((service) => service.id === provider)!.name;
}

/** The executors' names of a list, as one list text of the locale. */
export function listNames(list: ExecutorListStatus): string {
  return formatList(list.executors.map((executor) => executor.name));
}

/** A stored time as "today at …" or "<date> at …", in local time. */
export function timeText(at: string, now: Date = new Date()): string {
  const when = new Date(at);
  const time = formatTime(when);
  const today =
    when.getFullYear() === now.getFullYear() && when.getMonth() === now.getMonth() && when.getDate() === now.getDate();
  return today ? t("time.todayAt", { time }) : t("time.dateAt", { date: formatDate(when, "short"), time });
}

/** A stored folder path as the practitioner knows it: the cloud roots by
 * their service names, the home folder's Documents and Desktop (which
 * iCloud Drive keeps) under iCloud Drive, the pieces joined with " › ". */
export function folderText(path: string): string {
  let text = path;
  const icloud = "Library/Mobile Documents/com~apple~CloudDocs";
  const at = text.indexOf(icloud);
  if (at >= 0) text = "iCloud Drive" + text.slice(at + icloud.length);
  text = text.replace(/^\/(?:Users|home)\/[^/]+\/(Documents|Desktop)(?=\/|$)/, "iCloud Drive/$1");
  text = text.replace(/^.*Library\/CloudStorage\/GoogleDrive-[^/]*/, "Google Drive");
  return text
    .split("/")
    .filter((piece) => piece !== "")
    .join(" › ");
}

function FileIcon() {
  return (
    <svg width={16} height={16} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      <path d="M14 3H6v18h12V7zM14 3v4h4M9 13h6M9 17h6" />
    </svg>
  );
}

function PersonIcon() {
  return (
    <svg width={14} height={14} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      <path d="M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4 21a8 8 0 0 1 16 0" />
    </svg>
  );
}

export function ExecutorSettings() {
  const [status, setStatus] = useState<ExecutorStatus | null>(null);
  const [contactLabels, setContactLabels] = useState<Label[]>([]);
  const [log, setLog] = useState<ExecutorLogEntry[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [newName, setNewName] = useState("");
  const [rename, setRename] = useState<{ id: number; text: string } | null>(null);
  const [adding, setAdding] = useState<{ listId: number; text: string } | null>(null);
  const [renew, setRenew] = useState(true);
  const [shown, setShown] = useState<ShownPassword | null>(null);
  const [allLog, setAllLog] = useState(false);
  const mounted = useMounted();
  const newNameId = useId();

  const load = useCallback(async () => {
    try {
      const [nextStatus, nextLog, labels] = await Promise.all([
        api.executorStatus(),
        api.executorLog(),
        api.labels() as Promise<Label[]>,
      ]);
      if (!mounted()) return;
      setStatus(nextStatus);
      setLog(nextLog);
      setContactLabels(labels.filter((label) => label.applies_to === "contact"));
    } catch (failure) {
      if (mounted()) setError(failureText(failure));
    }
  }, []);

  useEffect(() => {
    void load();
    const timer = window.setInterval(() => void load(), EXECUTOR_POLL_MS);
    return () => {
      window.clearInterval(timer);
    };
  }, [load]);

  /** Runs one action of the section: busy while it runs, its failure in the
   * error line, and a fresh load afterwards whatever happened. */
  const run = async (action: () => Promise<unknown>) => {
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (failure) {
      if (mounted()) setError(failureText(failure));
    } finally {
      if (mounted()) setBusy(false);
    }
    await load();
  };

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

interface ListRowProps {
  list: ExecutorListStatus;
  service: CloudProvider | null;
  busy: boolean;
  shown: ShownPassword | null;
  rename: { id: number; text: string } | null;
  adding: string | null;
  onRun: (action: () => Promise<unknown>) => Promise<void>;
  onRename: (form: { id: number; text: string } | null) => void;
  onAdding: (text: string | null) => void;
  onShow: (password: string) => void;
  onHide: () => void;
  onCopy: () => void;
  onTakeOff: (executor: Executor) => void;
  onNewPassword: () => void;
  onRemoveList: () => void;
}

function ListRow({
  list,
  service,
  busy,
  shown,
  rename,
  adding,
  onRun,
  onRename,
  onAdding,
  onShow,
  onHide,
  onCopy,
  onTakeOff,
  onNewPassword,
  onRemoveList,
}: ListRowProps) {
  const names = listNames(list);
  const reveal = () => void onRun(() => api.revealExecutorFile(list.id));
  const fileLabel = list.saved
    ? t("executor.showList")
    : list.folder !== null
      ? t("executor.showFolder")
      : t("executor.noFolder");

  let state: ReactNode = null;
  if (list.error) {
    state = (
      <p className="alert" role="alert">
        {list.error}
      </p>
    );
  } else if (list.folder !== null) {
    state = (
      <p className="muted executor-state">
        {list.last_written && list.saved
          ? t("executor.updated", {
              when: timeText(list.last_written),
              clients: t("clients.count", { count: list.clients ?? 0 }),
            })
          : t("save.saving")}
      </p>
    );
  }

  return (
    <li className="executor-list" data-list={list.id}>
      <div className="executor-list-head">
        <TipButton
          label={fileLabel}
          className={`icon-button executor-file${list.saved ? " saved" : ""}`}
          disabled={list.folder === null}
          onClick={reveal}
        >
          <FileIcon />
        </TipButton>
        <div className="executor-list-main">
          <strong className="executor-names">{names}</strong>
          {list.folder !== null ? (
            <p className="executor-where">
              {t("executor.savedAs")}{" "}
              <button type="button" className="link path-button" title={t("common.showInFinder")} onClick={reveal}>
                {list.file_name}
              </button>{" "}
              {t("executor.in")}{" "}
              <button type="button" className="link path-button" title={t("common.showInFinder")} onClick={reveal}>
                {folderText(list.folder)}
              </button>
            </p>
          ) : (
            <p className="muted">
              {service
                ? t("executor.chooseFolderIn", { service: serviceName(service) })
                : t("executor.chooseWhereFirst")}
            </p>
          )}
          {state}
        </div>
        <div className="executor-actions">
          {service && (
            <button type="button" disabled={busy} onClick={() => void onRun(() => api.chooseExecutorFolder(list.id))}>
              {list.folder !== null ? t("executor.changeFolder") : t("executor.chooseFolder")}
            </button>
          )}
          <button
            type="button"
            disabled={busy || !list.has_password || shown !== null}
            onClick={() =>
              void onRun(async () => {
                onShow(await api.executorPassword(list.id));
              })
            }
          >
            {t("executor.passwordMenu")}
          </button>
          <MoreMenu
            label={t("executor.moreForList", { names })}
            items={[
              { label: t("executor.newPasswordMenu"), onSelect: onNewPassword },
              { label: t("executor.removeListMenu"), danger: true, onSelect: onRemoveList },
            ]}
          />
        </div>
      </div>

      {shown && (
        <div className="executor-password">
          <input
            type="text"
            readOnly
            className="mono"
            aria-label={t("executor.passwordFor", { names })}
            value={shown.password}
            spellCheck={false}
            autoComplete="off"
          />
          <button type="button" onClick={onCopy}>
            {shown.copied ? t("common.copied") : t("common.copy")}
          </button>
          <button type="button" onClick={onHide}>
            {t("bin.hide")}
          </button>
        </div>
      )}

      <div className="executor-people" role="group" aria-label={t("executor.whoCanOpen", { names })}>
        <span className="muted">{t("executor.canOpen")}</span>
        {list.executors.map((executor) =>
          rename?.id === executor.id ? (
            <NameForm
              key={executor.id}
              label={t("executor.name")}
              submit={t("common.save")}
              text={rename.text}
              busy={busy}
              onText={(text) => onRename({ id: executor.id, text })}
              onCancel={() => onRename(null)}
              onSubmit={() =>
                void onRun(async () => {
                  await api.renameExecutor(executor.id, rename.text);
                  onRename(null);
                })
              }
            />
          ) : (
            <span key={executor.id} className="executor-chip">
              <PersonIcon />
              <span>{executor.name}</span>
              <MoreMenu
                label={t("executor.moreFor", { name: executor.name })}
                items={[
                  { label: t("executor.rename"), onSelect: () => onRename({ id: executor.id, text: executor.name }) },
                  ...(list.executors.length > 1
                    ? [{ label: t("executor.takeOffMenu"), danger: true, onSelect: () => onTakeOff(executor) }]
                    : []),
                ]}
              />
            </span>
          ),
        )}
        {adding === null ? (
          <button type="button" className="link" disabled={busy} onClick={() => onAdding("")}>
            {t("executor.addSomeone")}
          </button>
        ) : (
          <NameForm
            label={t("executor.addNameLabel")}
            placeholder={t("executor.name")}
            submit={t("common.add")}
            text={adding}
            busy={busy}
            onText={onAdding}
            onCancel={() => onAdding(null)}
            onSubmit={() =>
              void onRun(async () => {
                await api.addExecutor(list.id, adding);
                onAdding(null);
              })
            }
          />
        )}
      </div>
    </li>
  );
}

function NameForm({
  label,
  placeholder,
  submit,
  text,
  busy,
  onText,
  onCancel,
  onSubmit,
}: {
  label: string;
  placeholder?: string;
  submit: string;
  text: string;
  busy: boolean;
  onText: (text: string) => void;
  onCancel: () => void;
  onSubmit: () => void;
}) {
  return (
    <form
      className="executor-name-form"
      onSubmit={(event) => {
        event.preventDefault();
        if (!busy && text.trim() !== "") onSubmit();
      }}
    >
      <input
        type="text"
        autoFocus
        aria-label={label}
        placeholder={placeholder}
        value={text}
        onChange={(event) => onText(event.target.value)}
      />
      <button type="submit" disabled={busy || text.trim() === ""}>
        {submit}
      </button>
      <button type="button" onClick={onCancel}>
        {t("common.cancel")}
      </button>
    </form>
  );
}

function DetailField({
  field,
  label,
  value,
  multiline = false,
  onSaved,
}: {
  field: ExecutorDetail;
  label: string;
  value: string;
  multiline?: boolean;
  onSaved: () => Promise<void>;
}) {
  const id = useId();
  const save = useSaveState();
  const [text, setText] = useState(value);
  useEffect(() => setText(value), [value]);

  const leave = () => {
    if (text.trim() === value) return;
    void save.run(async () => {
      await api.setExecutorDetail(field, text);
      await onSaved();
    });
  };

  return (
    <SettingRow
      stack
      label={
        <>
          <label htmlFor={id}>{label}</label> <SaveMark state={save.state} error={save.error} />
        </>
      }
    >
      {multiline ? (
        <textarea
          id={id}
          rows={3}
          placeholder={t("executor.notesPlaceholder")}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onBlur={leave}
        />
      ) : (
        <input id={id} type="text" value={text} onChange={(event) => setText(event.target.value)} onBlur={leave} />
      )}
    </SettingRow>
  );
}

interface ExecutorDialogProps {
  dialog: Dialog;
  renew: boolean;
  onRenew: (on: boolean) => void;
  onCancel: () => void;
  /** Closes the dialog and loads again; a password given (or null for none)
   * replaces the shown one on the dialog's list. */
  onDone: (password?: string | null) => Promise<void>;
}

function ExecutorDialog({ dialog, renew, onRenew, onCancel, onDone }: ExecutorDialogProps) {
  switch (dialog.kind) {
    case "service": {
      const target = dialog.target;
      const name = target ? serviceName(target) : "";
      return (
        <ConfirmDialog
          danger={target === null}
          title={target ? t("executor.provider.title", { service: name }) : t("executor.provider.offTitle")}
          confirmLabel={target ? t("executor.provider.use", { service: name }) : t("executor.provider.turnOff")}
          body={
            <p>
              {t("executor.provider.removed")}{" "}
              {target ? t("executor.provider.thenChoose", { service: name }) : t("executor.provider.offBody")}
            </p>
          }
          onConfirm={async () => {
            await api.setExecutorProvider(target);
            await onDone();
          }}
          onCancel={onCancel}
        />
      );
    }
    case "removeList": {
      const { list } = dialog;
      return (
        <ConfirmDialog
          danger
          title={t("executor.removeList.title", { names: listNames(list) })}
          confirmLabel={t("executor.removeList.confirm")}
          body={<p>{t(list.executors.length > 1 ? "executor.removeList.bodyMany" : "executor.removeList.bodyOne")}</p>}
          onConfirm={async () => {
            await api.removeExecutorList(list.id);
            await onDone(null);
          }}
          onCancel={onCancel}
        />
      );
    }
    case "removePerson": {
      const { executor } = dialog;
      return (
        <ConfirmDialog
          danger
          title={t("executor.removePerson.title", { name: executor.name })}
          confirmLabel={t("executor.removePerson.confirm")}
          body={
            <>
              <p>{t("executor.removePerson.body", { name: executor.name })}</p>
              <label className="check">
                <input type="checkbox" checked={renew} onChange={(event) => onRenew(event.target.checked)} />
                {t("executor.removePerson.renew")}
              </label>
            </>
          }
          onConfirm={async () => {
            const password = await api.removeExecutor(executor.id, renew);
            await onDone(password ?? undefined);
          }}
          onCancel={onCancel}
        />
      );
    }
    case "newPassword": {
      const { list } = dialog;
      return (
        <ConfirmDialog
          title={t("executor.newPassword.title", { names: listNames(list) })}
          confirmLabel={t("executor.newPassword.confirm")}
          body={<p>{t("executor.newPassword.body")}</p>}
          onConfirm={async () => {
            await onDone(await api.newExecutorPassword(list.id));
          }}
          onCancel={onCancel}
        />
      );
    }
  }
}
