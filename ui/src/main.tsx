// Start-up of the page: the display font asked for, texts and language
// (no command yet), then the system locale, with the root screen's status
// and the version line's app_info sent at once after it, then the root
// screen.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { AppRoot } from "./app/AppRoot";
import { sendFirstCalls } from "./state/firstCalls";
import { startLanguage, watchSystemLocale } from "./i18n/language";

// The lock screen's display font is fetched and read now, alongside the
// first calls, rather than when the first layout meets it and then lays the
// screen out again when it swaps in.
void document.fonts.load('1em "Cormorant Garamond"').catch(() => undefined);
startLanguage();
watchSystemLocale();
sendFirstCalls();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
