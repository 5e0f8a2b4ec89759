// The page's texts as this build shows them: each of the nine locale files
// with its Linux overlay (locales/linux/<tag>.json) laid over it, made when
// the page is built and imported as "virtual:locale-texts".
//
// Each language is a JSON text parsed the first time that language is read,
// so the page reads only the languages it shows. In a build the texts are not
// part of the script at all: each is a data block at the end of the
// document's head (<script type="application/json">, never run, and no part
// of the body's text), which the HTML parser passes over faster than the
// script engine scans the same text, and the module reads a block when its
// language is first wanted. When the page runs unbuilt (the component
// tests), each JSON text is a string in the module itself.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { HtmlTagDescriptor, Plugin } from "vite";

import { LANGUAGE_TAGS, layOver, type Tree } from "./src/i18n/layOver.ts";

const ID = "virtual:locale-texts";
const RESOLVED = "\0" + ID;
const LOCALES = join(import.meta.dirname, "..", "locales");
// The id of a language's data block in the document.
const BLOCK_PREFIX = "locale-texts-";

/** A JSON text as the content of a data block: "<" as its JSON escape, so no
 * text can end the block or open a comment in it, and every character
 * beyond ASCII as its escape too, so the document stays ASCII, which the
 * parser and the script engine hold in one byte a character. */
export function dataBlockText(json: string): string {
  return json.replace(/[<\u0080-\uffff]/g, (unit) => `\\u${unit.charCodeAt(0).toString(16).padStart(4, "0")}`);
}

// Each language's locale file and its overlay.
const FILES = LANGUAGE_TAGS.map((tag) => [tag, join(LOCALES, `${tag}.json`), join(LOCALES, "linux", `${tag}.json`)]);

export function localeTexts(): Plugin {
  let building = false;
  // Each language's texts as one JSON text, read from the files once per build.
  let made: Map<string, string> | null = null;
  const texts = (): Map<string, string> => {
    const read = (file: string): Tree => JSON.parse(readFileSync(file, "utf8")) as Tree;
    made ??= new Map(FILES.map(([tag, own, overlay]) => [tag, JSON.stringify(layOver(read(own), read(overlay)))]));
    return made;
  };
  return {
    name: "orrimel-locale-texts",
    configResolved(config) {
      building = config.command === "build";
    },
    buildStart() {
      made = null;
    },
    resolveId: (source) => (source === ID ? RESOLVED : null),
    load(id) {
      if (id !== RESOLVED) return null;
      // Unbuilt, the module loads again when a watched file changes.
      if (!building) made = null;
      for (const [, own, overlay] of FILES) {
        this.addWatchFile(own);
        this.addWatchFile(overlay);
      }
      const lines = [
        "const texts = {};",
        "function language(tag, json) {",
        "  Object.defineProperty(texts, tag, {",
        "    enumerable: true,",
        "    configurable: true,",
        "    get() {",
        "      const value = JSON.parse(json());",
        "      Object.defineProperty(texts, tag, { value, enumerable: true });",
        "      return value;",
        "    },",
        "  });",
        "}",
      ];
      for (const [tag, json] of texts()) {
        const source = building
          ? `() => document.getElementById(${JSON.stringify(BLOCK_PREFIX + tag)}).textContent`
          : `() => ${JSON.stringify(json)}`;
        lines.push(`language(${JSON.stringify(tag)}, ${source});`);
      }
      lines.push("export default texts;");
      return lines.join("\n");
    },
    // Every document of a build carries the nine blocks.
    transformIndexHtml: {
      order: "post",
      handler: (): HtmlTagDescriptor[] =>
        building
          ? [...texts()].map(([tag, json]) => ({
              tag: "script",
              attrs: { type: "application/json", id: BLOCK_PREFIX + tag },
              children: dataBlockText(json),
              injectTo: "head",
            }))
          : [],
    },
  };
}
