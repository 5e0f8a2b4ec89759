// Commands of the bin, erasure and the retention review.
import { invoke } from "./bridge";

export const binApi = {
  bin: () => invoke("bin"),
  eraseFromBin: (kind: string, id: number) => invoke("erase_from_bin", { kind, id }),
  binDays: () => invoke<number>("bin_days"),
  setBinDays: (days: number) => invoke("set_bin_days", { days }),
  retentionReview: () => invoke("retention_review"),
  binForRetention: (ids: number[]) => invoke<number>("bin_for_retention", { ids }),
  retentionMonths: () => invoke<number>("retention_months"),
  setRetentionMonths: (months: number) => invoke("set_retention_months", { months }),
  keepForAYear: (ids: number[]) => invoke<number>("keep_for_a_year", { ids }),
  stopKeeping: (id: number) => invoke("stop_keeping", { id }),
};

