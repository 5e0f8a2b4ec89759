// The language of the page and of its date, time and number formats.
import { useEffect, useId, useState } from "react";
import { useTranslation } from "react-i18next";

import { openSiteUrl, siteUrl } from "../../state/appInfo";
import { SettingRow, SettingsCard } from "../../components/Settings";
import {
  LANGUAGES,
  chooseLanguage,
  pickLanguage,
  storedLanguageChoice,
  systemLanguages,
  type LanguageChoice,
} from "../../i18n/language";
import { t } from "../../i18n/texts";
import { formatDate, formatNumber, formatTime } from "../../i18n/format";

/** How long after the window gains the focus the section is drawn again. */
export const FOCUS_REDRAW_MS = 300;

/** The site's page for asking for another language. */
export function languageRequestUrl(language: string): string {
  const query = new URLSearchParams({ from: "app", lang: language });
  return `${siteUrl(language, "languages")}?${query.toString()}#request`;
}

function isChoice(value: string): value is LanguageChoice {
  return LANGUAGES.some((language) => language.tag === value);
}

export function LanguageSection() {
  const { i18n } = useTranslation();
  const id = useId();
  const [choice, setChoice] = useState<LanguageChoice>(storedLanguageChoice);
  const [, redraw] = useState(0);

  useEffect(() => {
    let timer: number | null = null;
    const onFocus = () => {
      if (timer !== null) window.clearTimeout(timer);
      timer = window.setTimeout(() => redraw((n) => n + 1), FOCUS_REDRAW_MS);
    };
    window.addEventListener("focus", onFocus);
    return () => {
      window.removeEventListener("focus", onFocus);
      if (timer !== null) window.clearTimeout(timer);
    };
  }, []);

  const choose = (value: string) => {
    const next: LanguageChoice = isChoice(value) ? value : "system";
    setChoice(next);
    chooseLanguage(next);
  };

  const systemTag = pickLanguage(systemLanguages());
  const systemName = LANGUAGES.find((language) => language.tag === systemTag)?.name ?? systemTag;
  const language = i18n.language;
  const machineMade = !language.startsWith("en");
  const now = new Date();

  return (
    <SettingsCard title={t("settings.language.title")}>
      <SettingRow
        label={t("settings.language.label")}
        htmlFor={id}
        help={
          <>
            <span>{t(choice === "system" ? "settings.language.helpSystem" : "settings.language.helpChosen")}</span>
            {machineMade && <span> {t("settings.language.machineNote")}</span>}
          </>
        }
      >
        <select id={id} value={choice} onChange={(event) => choose(event.target.value)}>
          <option value="system">{t("settings.language.system", { language: systemName })}</option>
          {LANGUAGES.map((option) => (
            <option key={option.tag} value={option.tag} lang={option.tag}>
              {option.name}
            </option>
          ))}
        </select>
      </SettingRow>
      <SettingRow label={t("settings.language.previewLabel")} help={t("settings.language.previewHelp")}>
        <span className="language-preview">
          {`${formatDate(now, "weekdayLongYear")}, ${formatTime(now)} · ${formatNumber(1234.5)}`}
        </span>
      </SettingRow>
      <SettingRow label={t("settings.language.missing")} help={t("settings.language.requestHelp")}>
        <button type="button" onClick={() => void openSiteUrl(languageRequestUrl(language)).catch(() => undefined)}>
          {t("settings.language.request")}
        </button>
      </SettingRow>
    </SettingsCard>
  );
}
