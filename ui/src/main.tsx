// Start-up of the page: texts and language first (no command yet), then the
// system locale, then the root screen.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { AppRoot } from "./app/AppRoot";
import { refreshSystemLocale, startLanguage } from "./i18n/language";

startLanguage();
void refreshSystemLocale();
window.addEventListener("focus", () => void refreshSystemLocale());

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
