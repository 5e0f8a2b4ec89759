// One contact list of the executors section, with its people, file,
// password and folder, and the small forms it opens.
import { useEffect, useId, useState, type ReactNode } from "react";

import { api } from "../../../backend/api";
import type { CloudProvider, ExecutorDetail, ExecutorListStatus } from "../../../backend/executors";
import { MoreMenu } from "../../../components/MoreMenu";
import { SaveMark, useSaveState } from "../../../components/SaveState";
import { SettingRow } from "../../../components/Settings";
import { TipButton } from "../../../components/TipButton";
import { t } from "../../../i18n/texts";
import { folderText, listNames, serviceName, timeText, type Executor, type ShownPassword } from "./model";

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

export interface ListRowProps {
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

export function ListRow({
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

export function DetailField({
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
