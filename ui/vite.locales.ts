// The page's texts as this build shows them: each of the nine locale files
// with its Linux overlay (locales/linux/<tag>.json) laid over it, made when
// the page is built and imported as "virtual:locale-texts".
//
// Each language is a JSON text in a string literal, parsed the first time
// that language is read: a string is scanned far faster than an object
// literal of the same texts, and the page reads only the languages it shows.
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
      const lines = [
        "const texts = {};",
        "function language(tag, json) {",
        "  Object.defineProperty(texts, tag, {",
        "    enumerable: true,",
        "    configurable: true,",
        "    get() {",
        "      const value = JSON.parse(json);",
        "      Object.defineProperty(texts, tag, { value, enumerable: true });",
        "      return value;",
        "    },",
        "  });",
        "}",
      ];
      for (const tag of LANGUAGE_TAGS) {
        const read = (relative: string): Tree => {
          const file = new URL(relative, LOCALES);
          this.addWatchFile(file.pathname);
          return JSON.parse(readFileSync(file, "utf8")) as Tree;
        };
        const shown = layOver(read(`${tag}.json`), read(`linux/${tag}.json`));
        lines.push(`language(${JSON.stringify(tag)}, ${JSON.stringify(JSON.stringify(shown))});`);
      }
      lines.push("export default texts;");
      return lines.join("\n");
    },
  };
}
