import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

// Pages that hold one part of the page alone, for benchmarks and browser
// tests: built on their own, never part of the application's page.
export default defineConfig({
  root: import.meta.dirname,
  plugins: [react()],
  base: "./",
  logLevel: "error",
  build: {
    emptyOutDir: true,
    rolldownOptions: { input: { editor: `${import.meta.dirname}/editor/index.html` } },
  },
});
