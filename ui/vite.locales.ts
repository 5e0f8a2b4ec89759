// The page's texts as this build shows them: each of the nine locale files
// with its Linux overlay (locales/linux/<tag>.json) laid over it, made when
// the page is built and imported as "virtual:locale-texts".
import { readFileSync } from "node:fs";
import type { Plugin } from "vite";

import { LANGUAGE_TAGS, layOver, type Tree } from "./src/i18n/layOver.ts";

const ID = "virtual:locale-texts";
const RESOLVED = "\0" + ID;
const LOCALES = new URL("../locales/", import.meta.url);

export function localeTexts(): Plugin {
  return {
    name: "orrimel-locale-texts",
    resolveId: (source) => (source === ID ? RESOLVED : null),
    load(id) {
      if (id !== RESOLVED) return null;
      const texts: Record<string, Tree> = {};
      for (const tag of LANGUAGE_TAGS) {
        const read = (relative: string): Tree => {
          const file = new URL(relative, LOCALES);
          this.addWatchFile(file.pathname);
          return JSON.parse(readFileSync(file, "utf8")) as Tree;
        };
        texts[tag] = layOver(read(`${tag}.json`), read(`linux/${tag}.json`));
      }
      return `export default ${JSON.stringify(texts)};`;
    },
  };
}
