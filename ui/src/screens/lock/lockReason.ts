// The pure rules that the lock, recovery-key and restore screens share.
import type { Status } from "../../backend/types";
import { t } from "../../i18n/texts";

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
