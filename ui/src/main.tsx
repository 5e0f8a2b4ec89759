// Start-up of the page: texts and language first (no command yet), then the
// system locale, then the root screen.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { AppRoot } from "./app/AppRoot";
import { startLanguage, watchSystemLocale } from "./i18n/language";

startLanguage();
watchSystemLocale();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
