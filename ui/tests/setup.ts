// Every page test starts with the en-GB texts and an empty document.
import { cleanup } from "@testing-library/react";
import { afterEach, beforeAll } from "vitest";

import { startTexts } from "../src/i18n/texts";

beforeAll(async () => {
  await startTexts("en-GB");
});

afterEach(() => {
  cleanup();
});
