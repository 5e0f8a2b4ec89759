// Start-up of the page: texts and language first (no command yet), then the
// system locale, with the root screen's status and the version line's
// app_info sent at once after it, then the root screen.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { AppRoot } from "./app/AppRoot";
import { sendFirstCalls } from "./app/firstCalls";
import { startLanguage, watchSystemLocale } from "./i18n/language";

startLanguage();
watchSystemLocale();
sendFirstCalls();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
