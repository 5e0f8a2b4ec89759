// Start-up of the page. Its first steps (state/start.ts, imported first) run
// before anything else is evaluated; the root screen is rendered once they
// are done.
import { firstStepsDone } from "./state/start";

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { AppRoot } from "./app/AppRoot";

// How long the first render waits at most for the first answers, the system
// locale and the display font; past it the screen renders with what is in.
const FIRST_RENDER_BOUND_MS = 250;

// The answers come within milliseconds; rendering once they are in paints
// the whole lock screen, in its language and font, in one frame rather than
// an empty screen first and the rest in later frames.
void firstStepsDone(FIRST_RENDER_BOUND_MS).then(() =>
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  ),
);
