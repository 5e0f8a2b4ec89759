import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

import { localeTexts } from "./vite.locales.ts";

// The shell embeds exactly five files under fixed names; the build must
// produce those names and nothing else (no code splitting, no inlined assets).
const ASSET_NAMES: Record<string, string> = {
  ".css": "assets/index-CreYh79-.css",
  ".ttf": "assets/CormorantGaramond-B4Q5m-X8.ttf",
  ".png": "assets/app-icon-DI1MqLR1.png",
};

function assetName(names: readonly string[] | undefined): string {
  const name = names?.[0] ?? "";
  const dot = name.lastIndexOf(".");
  const fixed = ASSET_NAMES[dot >= 0 ? name.slice(dot) : ""];
  if (!fixed) throw new Error(`unexpected asset in the page build: ${name}`);
  return fixed;
}

// The display font's file is asked for from the document's head, so that it
// comes while the script loads instead of after the script has run.
function preloadDisplayFont(): Plugin {
  return {
    name: "preload-display-font",
    transformIndexHtml: {
      order: "post",
      handler: () => [
        {
          tag: "link",
          attrs: { rel: "preload", href: `/${ASSET_NAMES[".ttf"]}`, as: "font", type: "font/ttf", crossorigin: "" },
          injectTo: "head",
        },
      ],
    },
  };
}

// The version is CMake's project version, handed over by the build
// (cmake/build_page.cmake); page code reads it as import.meta.env.ORRIMEL_VERSION.
const VERSION = process.env.ORRIMEL_VERSION ?? "";

export default defineConfig({
  plugins: [react(), preloadDisplayFont(), localeTexts()],
  define: { "import.meta.env.ORRIMEL_VERSION": JSON.stringify(VERSION) },
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    target: "es2022",
    rolldownOptions: {
      output: {
        entryFileNames: "assets/index-CMrs_25m.js",
        chunkFileNames: "assets/index-CMrs_25m.js",
        assetFileNames: (info) => assetName(info.names),
        codeSplitting: false,
        // Every character beyond ASCII escaped: a script of ASCII alone is
        // held and scanned one byte a character.
        charset: "ascii",
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.ts", "tests/**/*.test.tsx"],
    setupFiles: ["tests/setup.ts"],
    // Component tests render whole screens; on a loaded machine a few take
    // longer than the default five seconds without anything being wrong.
    testTimeout: 30000,
  },
});
