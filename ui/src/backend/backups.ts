// Commands of backups, restore, key change and the status.
import { invoke, type RawBody } from "./bridge";
import type { Backup, Overview, Status } from "./types";

export const backupsDirect = {
  status: () => invoke<Status>("status"),
  changeKey: () => invoke("change_key"),
  backups: () => invoke<Backup[]>("backups"),
  backupNow: () => invoke("backup_now"),
  restore: (name: string, recoveryKey: string | null) => invoke<Overview>("restore", { name, recoveryKey }),
  /** The file's bytes as the raw body; the headers `x-file-name` (URI-encoded)
   * and, only when a key was typed, `x-recovery-key`. */
  restoreFile: (bytes: RawBody, headers: Record<string, string>) => invoke<Overview>("restore_file", bytes, headers),
  revealInFinder: (what: "backups" | "database") => invoke<null>("reveal_in_finder", { what }),
};
