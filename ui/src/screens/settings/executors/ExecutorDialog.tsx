// The executors section's confirmations: another service, a list or a
// person removed, a new list password.
import { api } from "../../../backend/api";
import { ConfirmDialog } from "../../../components/ConfirmDialog";
import { t } from "../../../i18n/texts";
import { listNames, serviceName, type Dialog } from "./model";

export interface ExecutorDialogProps {
  dialog: Dialog;
  renew: boolean;
  onRenew: (on: boolean) => void;
  onCancel: () => void;
  /** Closes the dialog and loads again; a password given (or null for none)
   * replaces the shown one on the dialog's list. */
  onDone: (password?: string | null) => Promise<void>;
}

export function ExecutorDialog({ dialog, renew, onRenew, onCancel, onDone }: ExecutorDialogProps) {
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
