// What the lock, recovery-key and restore screens read from the backend, and
// the pure rules they share.
import { t } from "./i18n";

/** The answer of `status`, as far as the page reads it. */
export interface Status {
  unlocked: boolean;
  database_exists: boolean;
  recovery_key_confirmed: boolean;
  key_changed_at: number | null;
  auto_lock_minutes?: number | null;
  dev_build: boolean;
  backup: { error: string | null } & Record<string, unknown>;
}

/** The database overview answered by an unlock or a restore. The page counts
 * itself unlocked exactly when it holds one. */
export type Overview = Record<string, unknown>;

/** A backup as `backups` lists it. */
export interface Backup {
  name: string;
  taken_at: number;
  bytes: number | null;
  in_cloud_only: boolean;
}

/** The payload of the "locked" event. */
export type LockReason = "sleep" | "screen_locked" | "user_switched" | "idle" | null;

/** The most backups the restore panel lists. */
export const MAX_LISTED_BACKUPS = 60;

/** The minutes the idle lock is taken to wait when the status names none. */
const DEFAULT_AUTO_LOCK_MINUTES = 10;

/** The lead line of the lock screen for the last lock's reason. */
export function lockReasonText(reason: unknown, status: Pick<Status, "auto_lock_minutes"> | null): string {
  switch (reason) {
    case "idle":
      return t("lock.reason.idle", { count: status?.auto_lock_minutes ?? DEFAULT_AUTO_LOCK_MINUTES });
    case "sleep":
      return t("lock.reason.sleep");
    case "screen_locked":
      return t("lock.reason.screenLocked");
    case "user_switched":
      return t("lock.reason.userSwitched");
    default:
      return t("lock.reason.locked");
  }
}

/** A file name for the `x-file-name` header: every character other than
 * A-Z, a-z, 0-9 and - _ . ! ~ * ' ( ) becomes %XX for each byte of its UTF-8
 * form, which is exactly what encodeURIComponent does. */
export function encodeFileName(name: string): string {
  return encodeURIComponent(name);
}

/** The text of a rejected command, as it came. */
export function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
