// The text library: the nine locale texts, looked up by dotted key, with the
// fallbacks pt-BR -> pt-PT -> en-GB and every other language -> en-GB. A key
// found nowhere shows as the key itself.
import i18next from "i18next";
import { initReactI18next } from "react-i18next";

import { formatNumber } from "../lib/format";
import de from "../../../locales/de.json";
import enGB from "../../../locales/en-GB.json";
import enIE from "../../../locales/en-IE.json";
import enUS from "../../../locales/en-US.json";
import es from "../../../locales/es.json";
import fr from "../../../locales/fr.json";
import it from "../../../locales/it.json";
import ptBR from "../../../locales/pt-BR.json";
import ptPT from "../../../locales/pt-PT.json";

export const LANGUAGE_TAGS = ["en-GB", "en-US", "en-IE", "es", "pt-PT", "pt-BR", "fr", "de", "it"] as const;
export type Language = (typeof LANGUAGE_TAGS)[number];

const TEXTS: Record<Language, object> = {
  "en-GB": enGB,
  "en-US": enUS,
  "en-IE": enIE,
  es,
  "pt-PT": ptPT,
  "pt-BR": ptBR,
  fr,
  de,
  it,
};

export const texts = i18next.createInstance();

/** Starts the text library in `language`. Safe to call again. */
export function startTexts(language: Language): Promise<unknown> {
  if (texts.isInitialized) return texts.changeLanguage(language);
  const resources = Object.fromEntries(
    Object.entries(TEXTS).map(([tag, sections]) => [tag, { translation: sections }]),
  );
  const started = texts.use(initReactI18next).init({
    resources,
    lng: language,
    fallbackLng: { "pt-BR": ["pt-PT", "en-GB"], default: ["en-GB"] },
    supportedLngs: [...LANGUAGE_TAGS],
    nsSeparator: false,
    interpolation: { escapeValue: false },
    initAsync: false,
  });
  // "{{count, number}}" uses the page's own number format.
  texts.services.formatter?.add("number", (value) =>
    typeof value === "number" ? formatNumber(value) : String(value),
  );
  return started;
}

/** The text of a key in the current language, placeholders filled. */
export function t(key: string, values?: Record<string, unknown>): string {
  if (!texts.isInitialized) void startTexts("en-GB");
  return texts.t(key, values ?? {}) as string;
}
