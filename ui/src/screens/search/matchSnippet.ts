// The short stretch of a note shown under a search hit, with the typed
// words marked.
import { previewText } from "../notes/markdown";

export interface SnippetPiece {
  text: string;
  hit: boolean;
}

function escapeForPattern(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/**
 * The plain text of `markdown` around the first place where any word of
 * `query` occurs (up to `radius` characters either side, cut at spaces, "…"
 * where text was left out), split into pieces with every occurrence of a
 * word as a hit piece of its own. When no word occurs, the snippet is the
 * end of the text.
 */
export function matchSnippet(markdown: string, query: string, radius = 90): SnippetPiece[] {
  const text = previewText(markdown);
  const terms = query
    .split(/\s+/)
    .map((term) => term.trim())
    .filter((term) => term !== "");
  if (terms.length === 0) return [{ text: text.slice(0, 2 * radius), hit: false }];

  const lower = text.toLowerCase();
  const found = terms.map((term) => lower.indexOf(term.toLowerCase())).filter((at) => at >= 0);
  const match = found.length > 0 ? Math.min(...found) : text.length;

  let start = Math.max(0, match - radius);
  let end = Math.min(text.length, match + radius);
  if (start > 0) {
    const space = text.indexOf(" ", start);
    if (space >= 0) start = space + 1;
  }
  if (end < text.length) {
    const space = text.lastIndexOf(" ", end);
    if (space > match) end = space;
  }
  const snippet = (start > 0 ? "…" : "") + text.slice(start, end) + (end < text.length ? "…" : "");

  const lowerTerms = terms.map((term) => term.toLowerCase());
  const pattern = new RegExp(
    `(${[...terms].sort((a, b) => b.length - a.length).map(escapeForPattern).join("|")})`,
    "gi",
  );
  return snippet
    .split(pattern)
    .filter((piece) => piece !== "")
    .map((piece) => ({ text: piece, hit: lowerTerms.includes(piece.toLowerCase()) }));
}
