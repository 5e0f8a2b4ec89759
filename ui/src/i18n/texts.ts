// The text library: the nine locale texts as the build made them (each with
// its Linux overlay laid over it), looked up by dotted key, with the
// fallbacks pt-BR -> pt-PT -> en-GB and every other language -> en-GB. A key
// found nowhere shows as the key itself. Only the shown language and its
// fallbacks are read in; another is read in when the language changes to it.
import i18next from "i18next";
import { initReactI18next } from "react-i18next";

import { formatNumber } from "./format";
import TEXTS from "virtual:locale-texts";
import { LANGUAGE_TAGS, type Language } from "./layOver";

export { LANGUAGE_TAGS, type Language };

export const texts = i18next.createInstance();

const FALLBACKS: { "pt-BR": Language[]; default: Language[] } = {
  "pt-BR": ["pt-PT", "en-GB"],
  default: ["en-GB"],
};

/** Whether a tag is one of the page's nine languages. */
export function isLanguage(tag: unknown): tag is Language {
  return (LANGUAGE_TAGS as readonly unknown[]).includes(tag);
}

// Every change of language, the first one included, first reads in the texts
// the library will look the new language's keys up in (it and its fallbacks).
texts.on("languageChanging", (language: string | undefined) => {
  if (!language) return;
  const lookedUp: string[] = texts.services.languageUtils.toResolveHierarchy(language);
  for (const tag of lookedUp) {
    if (isLanguage(tag) && !texts.hasResourceBundle(tag, "translation")) {
      texts.addResourceBundle(tag, "translation", TEXTS[tag], false, false, { silent: true, skipCopy: true });
    }
  }
});

/** Starts the text library in `language`. Safe to call again. */
export function startTexts(language: Language): Promise<unknown> {
  if (texts.isInitialized) return texts.changeLanguage(language);
  const started = texts.use(initReactI18next).init({
    resources: {},
    lng: language,
    fallbackLng: FALLBACKS,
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
