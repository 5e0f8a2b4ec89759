// The nine language tags and the one rule by which a locale's Linux overlay
// is laid over its texts. Plain data and functions, read by the page build
// (ui/vite.locales.ts) as well as by the page.

export const LANGUAGE_TAGS = ["en-GB", "en-US", "en-IE", "es", "pt-PT", "pt-BR", "fr", "de", "it"] as const;
export type Language = (typeof LANGUAGE_TAGS)[number];

/** A locale text file: sections of nested sections and texts. */
export type Tree = { readonly [key: string]: string | Tree };

/** `overlay` laid over `base`: sections present in both are merged key by
 * key, and every text of the overlay takes the place of the base's; the
 * base's order is kept. Neither is changed. */
export function layOver(base: Tree, overlay: Tree): Tree {
  const out: { [key: string]: string | Tree } = { ...base };
  for (const [key, value] of Object.entries(overlay)) {
    const under = out[key];
    out[key] = typeof value === "object" && typeof under === "object" ? layOver(under, value) : value;
  }
  return out;
}
