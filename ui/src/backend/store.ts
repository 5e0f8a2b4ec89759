// Commands of the store: the overview, the auto-lock minutes and the sample
// data.
import { invoke } from "./bridge";
import type { Overview, Status } from "./types";

export const storeApi = {
  setAutoLockMinutes: (minutes: number) => invoke<null>("set_auto_lock_minutes", { minutes }),
  /** The auto-lock part of `status`. */
  autoLockMinutes: () => invoke<Status>("status").then((status) => status.auto_lock_minutes),
  sampleStatus: () => invoke<number>("sample_status"),
  loadSampleData: () => invoke("load_sample_data"),
  removeSampleData: () => invoke("remove_sample_data"),
};

export const storeDirect = {
  overview: () => invoke<Overview>("overview"),
};

