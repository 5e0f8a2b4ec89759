// Commands of the application core: the lock, activity, build facts and the
// locale.
import { invoke } from "./bridge";
import type { AppInfo, SystemLocale } from "./types";

/** Called with invoke directly by the root screens, the language code and
 * the about section. */
export const coreDirect = {
  appInfo: () => invoke<AppInfo>("app_info"),
  systemLocale: () => invoke<SystemLocale>("system_locale"),
  setLocale: (locale: string) => invoke<null>("set_locale", { locale }),
  lock: () => invoke<null>("lock"),
  handedOver: (request: number) => invoke<null>("handed_over", { request }),
  stillHere: () => invoke<null>("still_here"),
};
