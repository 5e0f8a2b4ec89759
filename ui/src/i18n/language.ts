// The choice of language and of date, time and number formats: the stored
// choice, the system's locale from the backend, and how a choice is applied.
import { direct } from "../backend/api";
import type { SystemLocale } from "../backend/types";
import { setFormatSettings } from "./format";
import { isLanguage, startTexts, type Language } from "./texts";

export const STORAGE_KEY = "orrimel.locale";

export interface LanguageSettings {
  language: Language;
  formattingLocale: string;
  hour12?: boolean;
}

export type LanguageChoice = Language | "system";

function webViewLocale(): SystemLocale {
  const languages = [...(navigator.languages ?? [])];
  return { languages, locale: navigator.language ?? languages[0] ?? "en-GB", uses_24_hour: false };
}

let system: SystemLocale = webViewLocale();
let systemLoaded = false;
let firstRefresh: Promise<void> | null = null;

export function storedLanguageChoice(): LanguageChoice {
  try {
    const stored = window.localStorage.getItem(STORAGE_KEY);
    return isLanguage(stored) ? stored : "system";
  } catch {
    return "system";
  }
}

export function parseLocaleTag(tag: string): { language: string; region: string | null } | null {
  try {
    const locale = new Intl.Locale(tag.split("@")[0].replaceAll("_", "-"));
    return { language: locale.language, region: locale.region ?? null };
  } catch {
    return null;
  }
}

export function pickLanguage(tags: readonly string[]): Language {
  for (const tag of tags) {
    const parsed = parseLocaleTag(tag);
    if (!parsed) continue;
    switch (parsed.language) {
      case "en":
        if (parsed.region === null || parsed.region === "US") return "en-US";
        return parsed.region === "IE" ? "en-IE" : "en-GB";
      case "pt":
        return parsed.region === "BR" ? "pt-BR" : "pt-PT";
      case "es":
      case "fr":
      case "de":
      case "it":
        return parsed.language as Language;
    }
  }
  return "en-GB";
}

export function formattingLocaleFor(language: string, region: string | null): string {
  if (!region) return language;
  const candidate = `${language.split("-")[0]}-${region}`;
  try {
    const supported = Intl.DateTimeFormat.supportedLocalesOf([candidate]);
    return supported.length > 0 ? candidate : language;
  } catch {
    return language;
  }
}

export function languageSettings(choice: LanguageChoice): LanguageSettings {
  if (choice !== "system") return { language: choice, formattingLocale: choice };
  const language = pickLanguage(system.languages.length > 0 ? system.languages : [system.locale]);
  const region = parseLocaleTag(system.locale)?.region ?? null;
  return {
    language,
    formattingLocale: formattingLocaleFor(language, region),
    hour12: systemLoaded ? !system.uses_24_hour : undefined,
  };
}

/** Puts a choice into effect before anything is rendered; calls no command. */
export function startLanguage(): LanguageSettings {
  const applied = languageSettings(storedLanguageChoice());
  setFormatSettings({ locale: applied.formattingLocale, hour12: applied.hour12 });
  document.documentElement.lang = applied.language;
  void startTexts(applied.language);
  return applied;
}

export function applyLanguage(choice: LanguageChoice): void {
  const applied = languageSettings(choice);
  setFormatSettings({ locale: applied.formattingLocale, hour12: applied.hour12 });
  document.documentElement.lang = applied.language;
  void startTexts(applied.language);
  direct.setLocale(applied.language).catch(() => undefined);
}

export function chooseLanguage(choice: LanguageChoice): void {
  try {
    if (choice === "system") window.localStorage.removeItem(STORAGE_KEY);
    else window.localStorage.setItem(STORAGE_KEY, choice);
  } catch {
    // the choice still applies for this run
  }
  applyLanguage(choice);
}

export async function refreshSystemLocale(): Promise<void> {
  const run = (async () => {
    try {
      const answer = await direct.systemLocale();
      const changed = !systemLoaded || JSON.stringify(answer) !== JSON.stringify(system);
      system = answer;
      systemLoaded = true;
      if (changed) applyLanguage(storedLanguageChoice());
    } catch {
      // stay on what is kept
    }
  })();
  if (!firstRefresh) firstRefresh = run;
  return run;
}

/** Reads the system locale now and again each time the window gains the
 * focus, so a change of the system's languages, region or clock applies when
 * the user comes back. Answers a function that stops the watch. */
export function watchSystemLocale(): () => void {
  const onFocus = () => void refreshSystemLocale();
  void refreshSystemLocale();
  window.addEventListener("focus", onFocus);
  return () => window.removeEventListener("focus", onFocus);
}

/** Settles once the first reading of the system locale has been applied. */
export function systemLocaleApplied(): Promise<void> {
  return firstRefresh ?? refreshSystemLocale();
}

export async function systemRegion(): Promise<string | null> {
  await systemLocaleApplied();
  return parseLocaleTag(system.locale)?.region ?? null;
}

/** The nine languages as the language choice lists them, each by its own name. */
export const LANGUAGES: readonly { tag: Language; name: string }[] = [
  { tag: "en-GB", name: "English (UK)" },
  { tag: "en-US", name: "English (US)" },
  { tag: "en-IE", name: "English (Ireland)" },
  { tag: "es", name: "Español" },
  { tag: "pt-PT", name: "Português (Portugal)" },
  { tag: "pt-BR", name: "Português (Brasil)" },
  { tag: "fr", name: "Français" },
  { tag: "de", name: "Deutsch" },
  { tag: "it", name: "Italiano" },
];

/** The system's preferred languages as last read (or the web view's until
 * the backend has answered). */
export function systemLanguages(): readonly string[] {
  return system.languages.length > 0 ? system.languages : [system.locale];
}
