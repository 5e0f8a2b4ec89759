// The stored HTML of an earlier export, made safe to insert into the page.
// Only the markup the export document itself is drawn with survives: its
// elements, with the three attributes it uses. Everything else goes: active
// content (script, iframe, object, embed, style, link, meta, base, form and
// its controls, SVG, MathML, templates) with everything inside it, every
// other element unwrapped to its text, every other attribute (events, style,
// links of any scheme, data and ARIA attributes) dropped.
import DOMPurify, { type Config } from "dompurify";

/** The elements of the export document and of the note bodies in it. */
export const EXPORT_ELEMENTS = [
  "article", "header", "footer", "section", "div", "span", "p",
  "h1", "h2", "h3", "dl", "dt", "dd",
  "strong", "em", "s", "code", "pre", "blockquote",
  "ul", "ol", "li", "br", "hr",
] as const;

/** The attributes of those elements: `class` for the print styles, the
 * document's `lang`, and a numbered list's `start`. */
export const EXPORT_ATTRIBUTES = ["class", "lang", "start"] as const;

// Removed with their content rather than unwrapped, so nothing a form, an
// embedded object or a control held is shown as stray text.
const REMOVED_WITH_CONTENT = [
  "script", "style", "iframe", "frame", "frameset", "object", "embed", "link", "meta", "base",
  "form", "button", "select", "option", "optgroup", "textarea", "datalist", "template",
  "noscript", "noembed", "noframes", "svg", "math", "title", "head", "applet",
];

const PURIFY_CONFIG: Config = {
  ALLOWED_TAGS: [...EXPORT_ELEMENTS],
  ALLOWED_ATTR: [...EXPORT_ATTRIBUTES],
  ALLOW_DATA_ATTR: false,
  ALLOW_ARIA_ATTR: false,
  ALLOW_UNKNOWN_PROTOCOLS: false,
  ADD_FORBID_CONTENTS: REMOVED_WITH_CONTENT,
  KEEP_CONTENT: true,
  WHOLE_DOCUMENT: false,
  RETURN_DOM: false,
  RETURN_DOM_FRAGMENT: false,
};

/** The inner HTML of the body of `html` parsed as a document, with only the
 * export document's own elements and attributes left. */
export function cleanExportHtml(html: string): string {
  return String(DOMPurify.sanitize(html, PURIFY_CONFIG));
}
