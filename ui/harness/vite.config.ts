import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

import { localeTexts } from "../vite.locales.ts";

// Pages that hold one part of the page alone, for benchmarks and browser
// tests: built on their own, never part of the application's page.
export default defineConfig({
  root: import.meta.dirname,
  plugins: [react(), localeTexts()],
  base: "./",
  logLevel: "error",
  build: {
    emptyOutDir: true,
    rolldownOptions: {
      input: {
        editor: `${import.meta.dirname}/editor/index.html`,
        history: `${import.meta.dirname}/history/index.html`,
        today: `${import.meta.dirname}/today/index.html`,
      },
    },
  },
});
