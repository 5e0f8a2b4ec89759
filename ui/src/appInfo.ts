// The build's own description from app_info, read once per use.
import { useEffect, useState } from "react";

import { invoke } from "./bridge";

export interface AppInfo {
  version: string;
  build: string;
  commit: string;
  changed: boolean;
  dev_build: boolean;
  macos: string;
}

/** What the page uses when app_info fails. */
export const APP_INFO_FALLBACK: AppInfo = Object.freeze({
  version: "?",
  build: "0",
  commit: "unknown",
  changed: false,
  dev_build: false,
  macos: "?",
});

/** The app_info answer, or APP_INFO_FALLBACK when it fails; null until then. */
export function useAppInfo(): AppInfo | null {
  const [info, setInfo] = useState<AppInfo | null>(null);
  useEffect(() => {
    let live = true;
    invoke<AppInfo>("app_info").then(
      (answer) => live && setInfo(answer),
      () => live && setInfo(APP_INFO_FALLBACK),
    );
    return () => {
      live = false;
    };
  }, []);
  return info;
}
