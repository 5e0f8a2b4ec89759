import { Node } from "@tiptap/pm/model";
import type { JSONContent } from "@tiptap/core";
import fc from "fast-check";
import { describe, expect, it } from "vitest";

import {
  clipNoteBody,
  escapeMarkdownLine,
  noteSchema,
  previewText,
  readMarkdown,
  writeMarkdown,
} from "../../../src/screens/notes/markdown";

const text = (value: string, ...marks: string[]): JSONContent =>
  marks.length ? { type: "text", text: value, marks: marks.map((type) => ({ type })) } : { type: "text", text: value };
const br: JSONContent = { type: "hardBreak" };
const p = (...content: JSONContent[]): JSONContent => ({ type: "paragraph", content });
const h = (level: number, value: string): JSONContent => ({ type: "heading", attrs: { level }, content: [text(value)] });
const item = (...content: JSONContent[]): JSONContent => ({ type: "listItem", content });
const bullets = (...items: JSONContent[]): JSONContent => ({ type: "bulletList", content: items });
const numbered = (start: number, ...items: JSONContent[]): JSONContent => ({
  type: "orderedList",
  attrs: { start },
  content: items,
});
const quote = (...content: JSONContent[]): JSONContent => ({ type: "blockquote", content });
const code = (value: string, language: string | null = null): JSONContent => ({
  type: "codeBlock",
  attrs: { language },
  content: value ? [text(value)] : [],
});
const rule: JSONContent = { type: "horizontalRule" };
const doc = (...content: JSONContent[]): JSONContent => ({ type: "doc", content });

/** The document as the schema holds it (adjacent texts of the same marks
 * joined, marks in rank order, every attribute filled in). */
function normal(json: JSONContent): Node {
  return Node.fromJSON(noteSchema(), json);
}

function expectSameDocument(read: JSONContent, written: JSONContent) {
  const same = normal(read).eq(normal(written));
  if (!same) expect(read).toEqual(written);
  expect(same).toBe(true);
}

describe("escapeMarkdownLine", () => {
  it.each([
    ["# x", "\\# x"],
    ["###### x", "\\###### x"],
    ["####### x", "####### x"],
    ["#", "\\#"],
    ["#x", "#x"],
    ["- x", "\\- x"],
    ["-", "\\-"],
    ["+ x", "\\+ x"],
    ["+x", "+x"],
    ["-x", "-x"],
    ["===", "\\==="],
    ["=== ", "\\=== "],
    ["---", "\\---"],
    ["--- -", "\\--- -"],
    ["- - -", "\\- - -"],
    ["-- x -", "-- x -"],
    ["-- x", "-- x"],
    ["==x", "==x"],
    ["1. x", "1\\. x"],
    ["12) x", "12\\) x"],
    ["1.", "1\\."],
    ["123456789. x", "123456789\\. x"],
    ["1234567890. x", "1234567890. x"],
    ["1.5 kg", "1.5 kg"],
    [" x", "&#32;x"],
    ["  x", "&#32; x"],
    ["\tx", "&#9;x"],
    [" # x", "&#32;# x"],
    ["x # y", "x # y"],
    ["", ""],
  ])("%j is written %j", (line, written) => {
    expect(escapeMarkdownLine(line)).toBe(written);
  });
});

describe("the stored form", () => {
  it.each<[string, JSONContent, string]>([
    ["paragraphs", doc(p(text("one")), p(text("two"))), "one\n\ntwo"],
    ["a run of empty paragraphs", doc(p(text("a")), p(), p(), p(), p(text("b"))), "a\n\n\n\n&nbsp;\n\n&nbsp;\n\nb"],
    ["only empty paragraphs", doc(p(), p(), p()), ""],
    ["headings", doc(h(1, "One"), h(2, "Two"), h(3, "Three")), "# One\n\n## Two\n\n### Three"],
    [
      "marks",
      doc(p(text("b", "bold"), text(" "), text("i", "italic"), text(" "), text("s", "strike"), text(" "), text("c", "code"))),
      "**b** *i* ~~s~~ `c`",
    ],
    ["code holding a backtick", doc(p(text("a`b", "code"))), "``a`b``"],
    ["bulleted list", doc(bullets(item(p(text("a"))), item(p(text("b"))))), "- a\n- b"],
    ["numbered list from its start", doc(numbered(3, item(p(text("a"))), item(p(text("b"))))), "3. a\n4. b"],
    ["nested bulleted list", doc(bullets(item(p(text("a")), bullets(item(p(text("b"))))))), "- a\n  - b"],
    ["nested list in a numbered item, indented to the marker", doc(numbered(9, item(p(text("a")), bullets(item(p(text("b"))))), item(p(text("c"))))), "9. a\n   - b\n10. c"],
    ["an item's later blocks and lines indented to the marker", doc(bullets(item(p(text("a"), br, text("b")), p(text("c")), rule))), "- a  \n  b\n\n  c\n\n  ---"],
    ["a rule under an item's paragraph", doc(bullets(item(p(text("a")), rule))), "- a\n\n  ---"],
    ["a numbered list from 3 under an item's paragraph", doc(bullets(item(p(text("a")), numbered(3, item(p(text("b"))))))), "- a\n\n  3. b"],
    ["tabs inside a list item", doc(bullets(item(p(text("a\tb")))), p(text("c\td"))), "- a&#9;b\n\nc\td"],
    ["quote", doc(quote(p(text("a")), p(text("b")))), "> a\n>\n> b"],
    ["code block", doc(code("x <y> *z*\n\nw", "js")), "```js\nx <y> *z*\n\nw\n```"],
    ["hard break and rule", doc(p(text("a"), br, text("b")), rule), "a  \nb\n\n---"],
    ["entities and backslashes", doc(p(text("<b> & \\ ` * _ [ ] ~"))), "&lt;b&gt; &amp; \\\\ \\` \\* \\_ \\[ \\] \\~"],
    ["escaped lines after a hard break", doc(p(text("a"), br, text("# b"), br, text(" c"))), "a  \n\\# b  \n&#32;c"],
    ["escaped lines in lists and quotes", doc(bullets(item(p(text("1. a")))), quote(p(text("- b")))), "- 1\\. a\n\n> \\- b"],
    ["a heading ending in a number sign", doc(h(2, "Week #")), "## Week \\#"],
    ["a code block holding a fence", doc(code("a\n```\nb")), "````\na\n```\nb\n````"],
    [
      "an empty line between two lists of one kind",
      doc(bullets(item(p(text("a")))), p(), bullets(item(p(text("b"))))),
      "- a\n\n&nbsp;\n\n- b",
    ],
    [
      "two empty lines between two lists of one kind",
      doc(numbered(1, item(p(text("a")))), p(), p(), numbered(1, item(p(text("b"))))),
      "1. a\n\n&nbsp;\n\n&nbsp;\n\n1. b",
    ],
    ["an empty line after a list", doc(bullets(item(p(text("a")))), p(), p(text("b"))), "- a\n\n\n\nb"],
  ])("%s", (_, written, stored) => {
    expect(writeMarkdown(written)).toBe(stored);
    if (stored) expectSameDocument(readMarkdown(stored), written);
  });

  it.each([
    "# x",
    "1. x",
    "- x",
    "+ x",
    "  x",
    "\tx",
    "===",
    "---",
    "&lt;",
    "&#32;",
    "&nbsp;",
    "|---|",
    "a | b",
    "www.x",
    "https://example.org",
    "~~x~~",
    "**x**",
    "> x",
    "```",
    "<script>alert(1)</script>",
    '<img src=x onerror="alert(1)">',
    "[x](javascript:alert(1))",
    "<https://example.org>",
    "\\",
  ])("the paragraph %j typed as text reads back as that text", (typed) => {
    expectSameDocument(readMarkdown(writeMarkdown(doc(p(text(typed))))), doc(p(text(typed))));
  });

  it.each([
    ["<script>alert(1)</script>", "<script>alert(1)</script>"],
    ["a <img src=x onerror=alert(1)> b", "a <img src=x onerror=alert(1)> b"],
    ["<b>bold</b>", "<b>bold</b>"],
    ["www.example.org", "www.example.org"],
    ["a | b\n--|--\n1 | 2", "a | b\n--|--\n1 | 2"],
    ["[x](javascript:alert(1))", "x"],
  ])("stored %j that the editor never writes reads as plain text", (stored, shown) => {
    expectSameDocument(readMarkdown(stored), doc(p(text(shown))));
  });
});

// Generated documents of every feature of the editor.
const CHARS = [..."abcXYZ019 #-+=.)*_`~[]\\<>&;|!:/'\"(){}é€\u00a0ß"];
const STARTS = ["# ", "1. ", "12) ", "- ", "+ ", "  ", "\t", "===", "---", "&lt;", "&#32;", "|---|", "www.", "~~", "> ", "```"];

const plain = fc
  .tuple(fc.option(fc.constantFrom(...STARTS), { nil: "" }), fc.string({ unit: fc.constantFrom(...CHARS), maxLength: 12 }))
  .map(([start, rest]) => start + rest);

/** One line of text: no white space at its end (which Markdown drops). */
const line = plain.map((value) => value.replace(/\s+$/, "")).filter((value) => value.length > 0);

const MARK_SETS = [[], [], ["bold"], ["italic"], ["strike"], ["bold", "italic"], ["code"]];

/** A run of inline content on one line. Bold, italic and strike text
 * begins and ends with a letter or digit: white space at its edges is moved
 * out of the mark by the writer, and Markdown's delimiter rules do not close
 * "**" between punctuation inside and a letter outside. Inline code holds
 * no backtick (its longer fences can open a code block at the start of a
 * line, or leave the runs after it unread) and no backslash (the reader
 * takes "\\`" inside code for an escape). */
const segment = fc.tuple(line, fc.constantFrom(...MARK_SETS)).map(([value, marks]) => {
  if (marks.length === 0) return text(value);
  if (marks[0] === "code") return text(value.replace(/[`\\]/g, "/").trim() || "x", ...marks);
  const inner = value.replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, "");
  return text(inner || "x", ...marks);
});

/** A line of runs; two marked runs side by side get a space between them
 * (Markdown cannot tell "***a*a*a***" apart from other nestings). */
const inlineLine = fc.array(segment, { minLength: 1, maxLength: 3 }).map((runs) => {
  const segments = runs.flatMap((run, index) => (index && run.marks && runs[index - 1].marks ? [text(" "), run] : [run]));
  const last = segments[segments.length - 1];
  if (!last.marks) last.text = last.text!.replace(/\s+$/, "") || "x";
  return segments;
});

const paragraph = fc
  .array(inlineLine, { minLength: 1, maxLength: 3 })
  .map((lines) => p(...lines.flatMap((segments, index) => (index ? [br, ...segments] : segments))));

const heading = fc.tuple(fc.integer({ min: 1, max: 3 }), line).map(([level, value]) => h(level, value.trim() || "x"));
/** Code: its lines end without white space (a quote writes a line of white
 * space as ">"). */
const codeBlock = fc
  .tuple(fc.string({ unit: fc.constantFrom(...CHARS, "\n", "```"), minLength: 1, maxLength: 20 }), fc.constantFrom(null, "js"))
  .map(([value, language]) => [value.replace(/[ \t\u00a0]+$/gm, ""), language] as const)
  .filter(([value]) => value.trim().length > 0)
  .map(([value, language]) => code(value, language));

const { block } = fc.letrec<{ block: JSONContent; listItem: JSONContent }>((tie) => ({
  block: fc.oneof(
    { depthSize: "small", withCrossShrink: true },
    paragraph,
    heading,
    codeBlock,
    fc.constant(rule),
    fc.array(tie("listItem"), { minLength: 1, maxLength: 3 }).map((items) => bullets(...items)),
    fc
      .tuple(fc.integer({ min: 1, max: 12 }), fc.array(tie("listItem"), { minLength: 1, maxLength: 3 }))
      .map(([start, items]) => numbered(start, ...items)),
    fc.array(tie("block"), { minLength: 1, maxLength: 3 }).map((blocks) => quote(...blocks)),
  ),
  listItem: fc
    .tuple(paragraph, fc.array(tie("block"), { maxLength: 2 }))
    .map(([first, rest]) => item(first, ...rest)),
}));

/** Two lists of one kind side by side are one list in Markdown (the editor
 * joins a list typed directly under another of its kind). */
function splitsLists(blocks: JSONContent[]): boolean {
  return blocks.every((node, index) => {
    const next = blocks[index + 1];
    const listsMeet = next && node.type === next.type && (node.type === "bulletList" || node.type === "orderedList");
    return !listsMeet && splitsLists(node.content ?? []);
  });
}

const topBlock = fc.oneof({ weight: 4, arbitrary: block }, { weight: 1, arbitrary: fc.constant(p()) });
const document = fc
  .array(topBlock, { minLength: 1, maxLength: 6 })
  .filter((blocks) => blocks.some((node) => node.type !== "paragraph" || node.content?.length) && splitsLists(blocks))
  .map((blocks) => doc(...blocks));

/** Time for a property's runs on a busy machine. */
const PROPERTY_TIMEOUT_MS = 60_000;

describe("generated documents", () => {
  it("read back as the document that was written", () => {
    fc.assert(
      fc.property(document, (written) => {
        expectSameDocument(readMarkdown(writeMarkdown(written)), written);
      }),
      { numRuns: 400 },
    );
  }, PROPERTY_TIMEOUT_MS);

  it("write plain-text paragraphs that read back as the same text", () => {
    const lines = fc.array(line, { minLength: 1, maxLength: 3 });
    fc.assert(
      fc.property(fc.array(lines, { minLength: 1, maxLength: 4 }), (paragraphs) => {
        const written = doc(...paragraphs.map((parts) => p(...parts.flatMap((value, index) => (index ? [br, text(value)] : [text(value)])))));
        expectSameDocument(readMarkdown(writeMarkdown(written)), written);
      }),
      { numRuns: 400 },
    );
  }, PROPERTY_TIMEOUT_MS);
});

describe("clipNoteBody", () => {
  const body = (blankAt: number) => "a".repeat(blankAt) + "\n\n" + "b".repeat(1000 - blankAt - 2);
  it.each([
    ["a short body comes back whole", "short\n\nbody", 900, "short\n\nbody"],
    ["a body of exactly the limit comes back whole", "x".repeat(900), 900, "x".repeat(900)],
    ["the last blank line at 250 is too early: cut at 900", body(250), 900, body(250).slice(0, 900)],
    ["the last blank line at 600: cut before it", body(600), 900, "a".repeat(600)],
    ["a blank line beginning at the limit counts", body(900), 900, "a".repeat(900)],
    ["a blank line at exactly a third is too early", body(300), 900, body(300).slice(0, 900)],
    ["no blank line: cut at the limit", "x".repeat(1000), 900, "x".repeat(900)],
    ["another limit", "aaaa\n\nbbbbbbbb", 10, "aaaa"],
  ])("%s", (_, value, limit, clipped) => {
    expect(clipNoteBody(value, limit)).toBe(clipped);
  });

  it("uses 900 when no limit is given", () => {
    expect(clipNoteBody(body(600))).toBe("a".repeat(600));
  });
});

describe("previewText", () => {
  it.each([
    ["bold markers go, escaped asterisks stay", "**bold** and \\*stars\\*", "bold and *stars*"],
    ["a bulleted list becomes its item texts", "- one\n- two", "one two"],
    ["entities", "&amp; &lt;b&gt; &quot;q&quot; &#39;s&#39; a&nbsp;b", "& <b> \"q\" 's' a b"],
    ["other entities stay", "&copy; &#32;x &amp;lt;", "&copy; &#32;x &lt;"],
    ["headings lose their markers", "# One\n\n### Three", "One Three"],
    ["numbered items and quotes", "1. a\n12) b\n> c\n  - d", "a b c d"],
    ["escaped line starts stay", "\\# not a heading\n\n1\\. not a list\n\n\\- no", "# not a heading 1. not a list - no"],
    ["italic, strike and code", "*i* _j_ ~~s~~ `c` __u__", "i j s c u"],
    ["escaped markers of every kind", "\\_ \\` \\~ \\[x\\] \\\\", "_ ` ~ [x] \\"],
    ["a marker needs white space after it", "-5 degrees\n12.5 kg", "-5 degrees 12.5 kg"],
    ["white space runs become one space", "  a \n\n\n b\t\tc  ", "a b c"],
    ["empty", "", ""],
  ])("%s", (_, markdown, plainText) => {
    expect(previewText(markdown)).toBe(plainText);
  });
});
