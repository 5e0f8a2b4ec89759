// The page's first steps, taken as soon as its script starts: main.tsx
// imports this module first, so they run (after the text library and React,
// which the language set-up imports) before the code of the screens and of
// the editor is evaluated, and the backend answers while that runs. The
// display font (its file asked for by the document's head) is read, the
// system locale asked for, `status` and `app_info` sent (firstCalls.ts), and
// the language put into effect, which calls no command.
import { startLanguage, systemLocaleApplied, watchSystemLocale } from "../i18n/language";
import { firstCallsSettled, sendFirstCalls } from "./firstCalls";

const fontRead = document.fonts.load('1em "Cormorant Garamond"').catch(() => undefined);
watchSystemLocale();
sendFirstCalls();
startLanguage();

/** Settles once the first answers are in, the system locale applied and the
 * display font read, or after `boundMs`, whichever comes first. */
export function firstStepsDone(boundMs: number): Promise<void> {
  return firstCallsSettled([fontRead, systemLocaleApplied()], boundMs);
}
