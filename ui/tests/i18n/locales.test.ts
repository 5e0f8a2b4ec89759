import { describe, expect, it } from "vitest";

import de from "../../../locales/de.json";
import enGB from "../../../locales/en-GB.json";
import es from "../../../locales/es.json";
import fr from "../../../locales/fr.json";
import it_ from "../../../locales/it.json";
import ptBR from "../../../locales/pt-BR.json";
import ptPT from "../../../locales/pt-PT.json";

type Tree = { [key: string]: string | Tree };

/** Every text of the page's sections (not the backend's "native") by its
 * dotted key. */
function pageTexts(locale: object): Map<string, string> {
  const out = new Map<string, string>();
  const walk = (tree: Tree, prefix: string) => {
    for (const [key, value] of Object.entries(tree)) {
      if (typeof value === "string") out.set(prefix + key, value);
      else walk(value, prefix + key + ".");
    }
  };
  const { native: _native, ...page } = locale as Tree;
  walk(page as Tree, "");
  return out;
}

const placeholders = (text: string) => [...text.matchAll(/\{\{[^}]*\}\}/g)].map((m) => m[0]).sort();

describe("the translated locales", () => {
  const reference = pageTexts(enGB);

  it.each([
    ["es", es],
    ["pt-PT", ptPT],
    ["pt-BR", ptBR],
    ["fr", fr],
    ["de", de],
    ["it", it_],
  ])("%s has every page text of en-GB with the same placeholders", (_tag, locale) => {
    const texts = pageTexts(locale);
    expect([...texts.keys()].sort()).toEqual([...reference.keys()].sort());
    for (const [key, text] of reference) {
      expect(placeholders(texts.get(key)!), key).toEqual(placeholders(text));
    }
  });
});
