// What the executors section shows of its answers: the services offered,
// the dialogs it opens and the texts of lists, times and folders.
import type { CloudProvider, ExecutorListStatus } from "../../../backend/executors";
import { t } from "../../../i18n/texts";
import { formatDate, formatList, formatTime } from "../../../i18n/format";

export const EXECUTOR_POLL_MS = 5000;
export const LOG_ROWS_SHOWN = 10;

/** The services in the order offered; their names are not translated. */
export const SERVICES: readonly { id: CloudProvider; name: string }[] = [
  { id: "icloud", name: "iCloud Drive" },
  { id: "google", name: "Google Drive" },
];

export type Executor = ExecutorListStatus["executors"][number];

export type Dialog =
  | { kind: "service"; target: CloudProvider | null }
  | { kind: "removeList"; list: ExecutorListStatus }
  | { kind: "removePerson"; list: ExecutorListStatus; executor: Executor }
  | { kind: "newPassword"; list: ExecutorListStatus };

export interface ShownPassword {
  listId: number;
  password: string;
  copied: boolean;
}

export function serviceOf(provider: string | null | undefined): CloudProvider | null {
  return provider === "icloud" || provider === "google" ? provider : null;
}

export function serviceName(provider: CloudProvider): string {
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
