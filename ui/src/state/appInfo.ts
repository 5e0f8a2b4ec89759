// The build's own description from app_info, and the addresses of the
// product's web site that the page opens.
import { useState } from "react";

import { direct } from "../backend/api";
import { openUrl } from "../backend/bridge";
import type { AppInfo } from "../backend/types";
import { firstAppInfoIn, takeFirstAppInfo } from "./firstCalls";
import { useLoaded } from "./loaded";

export type { AppInfo };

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
  const [info, setInfo] = useState<AppInfo | null>(firstAppInfoIn);
  useLoaded(() => takeFirstAppInfo() ?? direct.appInfo(), [], setInfo, () => setInfo(APP_INFO_FALLBACK));
  return info;
}

/** The build as one short tag: version, "-b" and the build, "-dev" for a
 * development build, "-x" for a build from changed code; only A-Z, a-z, 0-9,
 * ".", "_" and "-" kept, at most 32 characters, "unknown" when empty. */
export function versionTag(info: AppInfo): string {
  let tag = `${info.version}-b${info.build}`;
  if (info.dev_build) tag += "-dev";
  if (info.changed) tag += "-x";
  tag = tag.replace(/[^A-Za-z0-9._-]/g, "").slice(0, 32);
  return tag === "" ? "unknown" : tag;
}

/** The product's web site; the page opens only https addresses under it. */
export const SITE_BASE = "https://orrimel.app";

/** Where the feedback page tells people to write when it cannot be opened. */
export const SUPPORT_EMAIL = "support@orrimel.app";

/** The site's path for each language that has its own pages. */
export const SITE_LANGUAGE_PATHS: Readonly<Record<string, string>> = {
  es: "es",
  "pt-PT": "pt-pt",
  "pt-BR": "pt-br",
  fr: "fr",
  de: "de",
  it: "it",
};

/** The address of one page of the site in a language. */
export function siteUrl(language: string, page: string): string {
  const path = SITE_LANGUAGE_PATHS[language];
  return `${SITE_BASE}${path ? `/${path}` : ""}/${page}/`;
}

/** Opens an address of the product's site in the default browser through the
 * shell's opener; refuses any other address. */
export function openSiteUrl(url: string): Promise<unknown> {
  if (!url.startsWith(`${SITE_BASE}/`)) return Promise.reject(new Error(`not an address of the site: ${url}`));
  return openUrl(url);
}

/** The feedback page's address for a build and a language. */
export function feedbackUrl(info: AppInfo, language: string): string {
  const query = new URLSearchParams({ v: versionTag(info), macos: info.macos, lang: language });
  return `${siteUrl(language, "feedback")}?${query.toString()}`;
}
