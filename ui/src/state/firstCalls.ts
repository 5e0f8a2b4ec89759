// The first calls of a start, sent together right after the system locale
// is asked for (the language is set up next): `status` for the root
// screen and `app_info` for the lock screen's version line. Their answers
// are on their way while the script goes on; the root screen and the version
// line start from them when they are in by the first render, and take the
// calls instead of asking again. Each is taken once.
import { direct } from "../backend/api";
import type { AppInfo, Status } from "../backend/types";

let firstStatus: Promise<Status> | null = null;
let firstAppInfo: Promise<AppInfo> | null = null;
let statusIn: Status | null = null;
let appInfoIn: AppInfo | null = null;

/** Sends `status`, then `app_info`, without waiting for either. */
export function sendFirstCalls(): void {
  statusIn = null;
  appInfoIn = null;
  const status = direct.status();
  const appInfo = direct.appInfo();
  firstStatus = status;
  firstAppInfo = appInfo;
  // A failure reaches whoever takes the call; none is left unhandled.
  status.then((answer) => void (firstStatus === status && (statusIn = answer)), () => undefined);
  appInfo.then((answer) => void (firstAppInfo === appInfo && (appInfoIn = answer)), () => undefined);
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

/** The first `status` answer while the call is not taken yet and the answer
 * is in; null otherwise. Taking the call still answers the same object. */
export function firstStatusIn(): Status | null {
  return firstStatus ? statusIn : null;
}

/** The first `app_info` answer, as firstStatusIn. */
export function firstAppInfoIn(): AppInfo | null {
  return firstAppInfo ? appInfoIn : null;
}

/** Settles once both first calls and every one of `others` have settled, or
 * after `boundMs`, whichever comes first; never rejects. */
export function firstCallsSettled(others: readonly Promise<unknown>[], boundMs: number): Promise<void> {
  const pending = [firstStatus, firstAppInfo, ...others].filter((call) => call !== null);
  return Promise.race([
    Promise.allSettled(pending).then(() => undefined),
    new Promise<void>((done) => window.setTimeout(done, boundMs)),
  ]);
}
