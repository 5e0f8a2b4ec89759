// Commands of the executors' contact lists: the status and settings, the
// lists and their executors, the passwords, the folders and the log.
import { invoke } from "./bridge";

export type CloudProvider = "icloud" | "google";

export interface ExecutorListStatus {
  id: number;
  folder: string | null;
  file_name: string;
  executors: { id: number; name: string }[];
  saved: boolean;
  last_written: string | null;
  clients: number | null;
  has_password: boolean;
  error: string | null;
}

export interface ExecutorStatus {
  /** The stored text, passed through unchecked. */
  provider: string | null;
  label_ids: number[];
  therapist_name: string;
  registration: string;
  notes: string;
  icloud_available: boolean;
  google_available: boolean;
  error: string | null;
  lists: ExecutorListStatus[];
}

export interface ExecutorLogEntry {
  id: number;
  list_id: number | null;
  executors: string;
  at: string;
  event: "written" | "removed";
  clients: number | null;
  file: string;
}

export type ExecutorDetail = "therapist_name" | "registration" | "notes";

export const executorsApi = {
  executorStatus: () => invoke<ExecutorStatus>("executor_status"),
  executorLog: () => invoke<ExecutorLogEntry[]>("executor_log"),
  setExecutorProvider: (provider: CloudProvider | null) => invoke<null>("set_executor_provider", { provider }),
  setExecutorLabels: (labelIds: number[]) => invoke<null>("set_executor_labels", { labelIds }),
  setExecutorDetail: (field: ExecutorDetail, value: string) => invoke<null>("set_executor_detail", { field, value }),
  addExecutorList: (name: string) => invoke<number>("add_executor_list", { name }),
  addExecutor: (listId: number, name: string) => invoke<null>("add_executor", { listId, name }),
  renameExecutor: (id: number, name: string) => invoke<null>("rename_executor", { id, name }),
  removeExecutor: (id: number, newPassword: boolean) => invoke<string | null>("remove_executor", { id, newPassword }),
  removeExecutorList: (id: number) => invoke<null>("remove_executor_list", { id }),
  chooseExecutorFolder: (id: number) => invoke<boolean>("choose_executor_folder", { id }),
  revealExecutorFile: (id: number) => invoke<null>("reveal_executor_file", { id }),
  executorPassword: (id: number) => invoke<string>("executor_password", { id }),
  newExecutorPassword: (id: number) => invoke<string>("new_executor_password", { id }),
  writeExecutorLists: () => invoke<null>("write_executor_lists"),
};
