// Commands of the executors' contact lists: their settings, the lists and
// their executors, the passwords, the folders and the log.
import { invoke } from "./bridge";

export const executorsApi = {
  executorStatus: () => invoke("executor_status"),
  setExecutorProvider: (provider: string | null) => invoke("set_executor_provider", { provider }),
  setExecutorLabels: (labelIds: number[]) => invoke("set_executor_labels", { labelIds }),
  setExecutorDetail: (field: string, value: string) => invoke("set_executor_detail", { field, value }),
  addExecutorList: (name: string) => invoke("add_executor_list", { name }),
  addExecutor: (listId: number, name: string) => invoke("add_executor", { listId, name }),
  renameExecutor: (id: number, name: string) => invoke("rename_executor", { id, name }),
  removeExecutor: (id: number, newPassword: boolean) => invoke("remove_executor", { id, newPassword }),
  removeExecutorList: (id: number) => invoke("remove_executor_list", { id }),
  executorPassword: (id: number) => invoke("executor_password", { id }),
  newExecutorPassword: (id: number) => invoke("new_executor_password", { id }),
  writeExecutorLists: () => invoke("write_executor_lists"),
  executorLog: () => invoke("executor_log"),
  chooseExecutorFolder: (id: number) => invoke("choose_executor_folder", { id }),
  revealExecutorFile: (id: number) => invoke("reveal_executor_file", { id }),
};
