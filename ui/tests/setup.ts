// Every page test starts with the en-GB texts and an empty document, with
// the unlocked screens already evaluated (as they are by the time a person's
// unlock answers), so a test can go from the lock screen to the shell in one
// step.
import { cleanup } from "@testing-library/react";
import { afterEach, beforeAll } from "vitest";

import { loadUnlockedScreens } from "../src/app/AppRoot";
import { startTexts } from "../src/i18n/texts";

beforeAll(async () => {
  await startTexts("en-GB");
  await loadUnlockedScreens();
});

afterEach(() => {
  cleanup();
});
