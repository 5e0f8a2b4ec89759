// Which copy of the application this is, with a Copy button for problem
// reports.
import { useState } from "react";

import { useAppInfo, type AppInfo } from "../../state/appInfo";
import { SettingRow, SettingsCard } from "../../components/Settings";
import { t } from "../../i18n/texts";

/** The line put on the clipboard. */
export function aboutText(info: AppInfo): string {
  return `Orrimel ${info.version} (${info.build}) ${info.commit}${info.changed ? "+" : ""}${info.dev_build ? " dev" : ""} · ${info.macos}`;
}

export function AboutSection() {
  const info = useAppInfo();
  const [copied, setCopied] = useState(false);
  if (!info) return null;

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(aboutText(info));
      setCopied(true);
    } catch {
      setCopied(false);
    }
  };

  return (
    <SettingsCard title={t("about.title")}>
      <SettingRow
        label={t("about.version", { version: info.version, build: info.build })}
        help={
          <>
            <span className="help-line mono">{t("about.commit", { commit: info.commit })}</span>
            {info.dev_build && <span className="help-line">{t("about.dev")}</span>}
            {info.changed && <span className="help-line bad">{t("about.changed")}</span>}
            <span className="help-line">{t("about.help")}</span>
          </>
        }
      >
        <button type="button" onClick={() => void copy()}>
          {t(copied ? "common.copied" : "common.copy")}
        </button>
      </SettingRow>
    </SettingsCard>
  );
}
