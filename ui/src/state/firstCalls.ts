// The first calls of a start, sent together as soon as the script has set up
// the language and asked for the system locale: `status` for the root
// screen and `app_info` for the lock screen's version line. Their answers
// are on their way while the page renders; the root screen and the version
// line take them instead of asking again. Each is taken once.
import { direct } from "../backend/api";
import type { AppInfo, Status } from "../backend/types";

let firstStatus: Promise<Status> | null = null;
let firstAppInfo: Promise<AppInfo> | null = null;

/** Sends `status`, then `app_info`, without waiting for either. */
export function sendFirstCalls(): void {
  firstStatus = direct.status();
  firstAppInfo = direct.appInfo();
  // A failure reaches whoever takes the call; none is left unhandled.
  firstStatus.catch(() => undefined);
  firstAppInfo.catch(() => undefined);
}

/** The first `status` call, once; null after that or when none was sent. */
export function takeFirstStatus(): Promise<Status> | null {
  const taken = firstStatus;
  firstStatus = null;
  return taken;
}

/** The first `app_info` call, once; null after that or when none was sent. */
export function takeFirstAppInfo(): Promise<AppInfo> | null {
  const taken = firstAppInfo;
  firstAppInfo = null;
  return taken;
}
