// Stored note text: CommonMark with "~~" strikethrough, written by the note
// editor's Markdown writer and read back by the same reader. The stored form
// is what the backend searches and exports, so these rules fix it to the
// character:
//   - every line of every paragraph goes through escapeMarkdownLine, so a
//     typed line never starts a block when it is read again;
//   - "&", "<" and ">" in text are written as entities and \ ` * _ [ ] ~ get a
//     backslash (the writer does this for every text node outside code);
//   - a run of empty paragraphs keeps its length through "&nbsp;".
// Documents are written with writeMarkdown (the editor's own getMarkdown
// lacks the step that keeps lists apart).
// The reader never produces HTML, links, images or tables: a note holding
// "<script>" or "www.example.org" reads back as that text.
import { getSchema, type AnyExtension, type JSONContent } from "@tiptap/core";
import { Markdown, MarkdownManager } from "@tiptap/markdown";
import CodeBlock from "@tiptap/extension-code-block";
import Heading from "@tiptap/extension-heading";
import { ListItem, OrderedList } from "@tiptap/extension-list";
import Paragraph from "@tiptap/extension-paragraph";
import StarterKit from "@tiptap/starter-kit";
import { Lexer, Tokenizer } from "marked";

/**
 * Escapes one line of a paragraph's Markdown so that reading it back never
 * starts a block: the first rule that applies wins. Besides a heading
 * marker, a list marker and a setext underline, a line of three or more "-"
 * with white space between them (a rule) also gets the backslash.
 */
export function escapeMarkdownLine(line: string): string {
  if (line.startsWith(" ")) return "&#32;" + line.slice(1);
  if (line.startsWith("\t")) return "&#9;" + line.slice(1);
  if (/^(#{1,6}|[-+])(\s|$)/.test(line) || /^(=+|-+)\s*$/.test(line) || /^-[ \t]*-[ \t]*-[-\s]*$/.test(line)) {
    return "\\" + line;
  }
  const numbered = /^(\d{1,9})([.)](\s|$)[\s\S]*)$/.exec(line);
  if (numbered) return numbered[1] + "\\" + numbered[2];
  return line;
}

/** How many list items are being written around the node being written
 * (writing is synchronous, so one counter serves). */
let listItemDepth = 0;

/** Marks, while a document is written, the empty paragraph that must write
 * "&nbsp;" to keep two lists apart (see keepListsApart). */
const LIST_GAP = "orrimelListGap";

/** The paragraph of the notes: the editor's own paragraph (with its "&nbsp;"
 * for a run of empty paragraphs), each written line escaped. Anywhere inside
 * a list item a tab is written "&#9;" wherever it stands, since the reader
 * turns a list item's tabs into spaces. */
const NoteParagraph = Paragraph.extend({
  renderMarkdown(node, helpers, context) {
    if (node.attrs?.[LIST_GAP]) return "&nbsp;";
    const written: string = this.parent?.(node, helpers, context) ?? "";
    if (!Array.isArray(node.content) || node.content.length === 0) return written;
    const lines = written.split("\n").map(escapeMarkdownLine).join("\n");
    return listItemDepth > 0 ? lines.replace(/\t/g, "&#9;") : lines;
  },
});

/** The heading of the notes: "#", a space and the text, where a leading
 * space or tab and a trailing run of "#" (which a reader would take for the
 * closing sequence) are escaped. */
const NoteHeading = Heading.extend({
  renderMarkdown(node, helpers, context) {
    const written: string = this.parent?.(node, helpers, context) ?? "";
    const parts = /^(#{1,6} )([\s\S]*)$/.exec(written);
    if (!parts) return written;
    let text = parts[2];
    if (text.startsWith(" ")) text = "&#32;" + text.slice(1);
    else if (text.startsWith("\t")) text = "&#9;" + text.slice(1);
    return parts[1] + text.replace(/(^|[ \t])(#+[ \t]*)$/, "$1\\$2");
  },
});

/** The code block of the notes: fenced with three backticks, or with one
 * more than the longest fence-like run inside the code, so that the code
 * never closes its own fence. */
const NoteCodeBlock = CodeBlock.extend({
  renderMarkdown(node, helpers, context) {
    const written: string = this.parent?.(node, helpers, context) ?? "";
    const code = (node.content ?? []).map((child) => child.text ?? "").join("");
    const runs = code.match(/^ {0,3}`{3,}/gm) ?? [];
    const longest = Math.max(0, ...runs.map((run) => run.trim().length));
    if (longest < 3) return written;
    const fence = "`".repeat(longest + 1);
    const language = (node.attrs?.language as string | null) ?? "";
    return `${fence}${language}\n${helpers.renderChildren(node.content ?? [])}\n${fence}`;
  },
});

/** A list item: its marker ("- ", or the number, a full stop and a space),
 * the item's first paragraph, and its further blocks, every line after the
 * first indented to the width of the marker, so that each line stays in the
 * item (a blank line stays empty). A nested list follows the paragraph
 * directly when it can interrupt a paragraph (a bulleted list, or a numbered
 * one starting at 1); every other block follows a blank line, so that a rule
 * never turns the paragraph into a heading. An item whose first paragraph is
 * empty is written as the editor writes it. */
const NoteListItem = ListItem.extend({
  renderMarkdown(node, helpers, context) {
    const blocks = Array.isArray(node.content) ? node.content : [];
    const first = blocks[0];
    if (!first || first.type !== "paragraph" || !first.content?.length) {
      return this.parent?.(node, helpers, context) ?? "";
    }
    const start = Number(context?.meta?.parentAttrs?.start ?? 1) || 1;
    const marker = context?.parentType === "orderedList" ? `${start + (context?.index ?? 0)}. ` : "- ";
    let written = "";
    listItemDepth += 1;
    try {
      blocks.forEach((block, index) => {
        if (index > 0) {
          const directly =
            blocks[index - 1].type === "paragraph" &&
            (block.type === "bulletList" || (block.type === "orderedList" && (Number(block.attrs?.start ?? 1) || 1) === 1));
          written += directly ? "\n" : "\n\n";
        }
        written += helpers.renderChild?.(block, index) ?? helpers.renderChildren([block]);
      });
    } finally {
      listItemDepth -= 1;
    }
    const indent = " ".repeat(marker.length);
    return (
      marker +
      written
        .split("\n")
        .map((line, index) => (index === 0 || line === "" ? line : indent + line))
        .join("\n")
    );
  },
});

/** The numbered list of the notes, read by the CommonMark list rule alone
 * (the editor's own list reader also takes "a." and "iv)" for list markers,
 * which would turn typed text into a list), its items read as the items of a
 * bulleted list are. */
const NoteOrderedList = OrderedList.extend({
  markdownTokenizer: { name: "orderedList", level: "block", start: () => -1, tokenize: () => undefined },
  parseMarkdown: (token, helpers) => {
    if (token.type !== "list" || !token.ordered) return [];
    const start = typeof token.start === "number" ? token.start : 1;
    return helpers.createNode("orderedList", start === 1 ? {} : { start }, helpers.parseChildren(token.items ?? []));
  },
});

/** The one extension list of the editor and of MarkdownView. */
export const noteExtensions: AnyExtension[] = [
  StarterKit.configure({
    link: false,
    underline: false,
    paragraph: false,
    heading: false,
    codeBlock: false,
    orderedList: false,
    listItem: false,
    undoRedo: { depth: 100, newGroupDelay: 500 },
  }),
  NoteParagraph,
  NoteHeading.configure({ levels: [1, 2, 3] }),
  NoteCodeBlock,
  NoteOrderedList,
  NoteListItem,
];

/** A Markdown tokenizer that knows no raw HTML, no tables and no bare-address
 * links: those stay plain text. Returning nothing lets the lexer go on to its
 * next rule, so the characters end up in a paragraph as text. A table's
 * outline does not end a paragraph either: the lexer's rules, set on every
 * lexer it makes, get the paragraph rule of plain CommonMark. */
class NoteTokenizer extends Tokenizer {
  constructor() {
    super();
    let held: Tokenizer["rules"];
    Object.defineProperty(this, "rules", {
      configurable: true,
      get: () => held,
      set: (rules: Tokenizer["rules"]) => {
        held = rules && { ...rules, block: { ...rules.block, paragraph: Lexer.rules.block.normal.paragraph } };
      },
    });
  }

  /** A hard break also takes the white space that begins the next line, as
   * CommonMark has it (our writer never begins a line with white space: it
   * writes "&#32;" or "&#9;"; what is there is the indentation of a list). */
  br(src: string) {
    const token = super.br(src);
    if (!token) return token;
    const indent = /^[ \t]+/.exec(src.slice(token.raw.length));
    if (indent) token.raw += indent[0];
    return token;
  }
  html(): undefined {
    return undefined;
  }
  tag(): undefined {
    return undefined;
  }
  table(): undefined {
    return undefined;
  }
  url(): undefined {
    return undefined;
  }
  autolink(): undefined {
    return undefined;
  }
}

/** Options of the Markdown extension, shared by the editor and the reader. */
export function markdownOptions() {
  return {
    indentation: { style: "space" as const, size: 2 },
    markedOptions: { gfm: true, breaks: false, tokenizer: new NoteTokenizer() },
  };
}

/** The Markdown extension configured for notes. */
export function noteMarkdown() {
  return Markdown.configure(markdownOptions());
}

let manager: MarkdownManager | null = null;

/** The reader and writer of stored note text, outside any editor. */
export function noteMarkdownManager(): MarkdownManager {
  if (!manager) {
    manager = new MarkdownManager({ ...markdownOptions(), extensions: noteExtensions });
  }
  return manager;
}

let schema: ReturnType<typeof getSchema> | null = null;

/** The document schema of noteExtensions. */
export function noteSchema() {
  if (!schema) schema = getSchema(noteExtensions);
  return schema;
}

/** Reads stored Markdown into a document. */
export function readMarkdown(markdown: string): JSONContent {
  return noteMarkdownManager().parse(markdown);
}

const isList = (node: JSONContent | undefined) => node?.type === "bulletList" || node?.type === "orderedList";
const isEmptyParagraph = (node: JSONContent | undefined) => node?.type === "paragraph" && !node.content?.length;

/** Blank lines do not end a list in Markdown, so two lists of one kind with
 * only empty paragraphs between them would be read as one list: the first of
 * those paragraphs writes "&nbsp;" (as a second empty paragraph in a row
 * does), which ends the first list. */
function keepListsApart(node: JSONContent): JSONContent {
  if (!Array.isArray(node.content)) return node;
  const content = node.content.map(keepListsApart);
  content.forEach((block, index) => {
    if (!isList(block)) return;
    let next = index + 1;
    while (isEmptyParagraph(content[next])) next += 1;
    if (next > index + 1 && content[next]?.type === block.type) {
      content[index + 1] = { ...content[index + 1], attrs: { ...content[index + 1].attrs, [LIST_GAP]: true } };
    }
  });
  return { ...node, content };
}

/** Writes a document as stored Markdown. */
export function writeMarkdown(doc: JSONContent): string {
  return noteMarkdownManager().serialize(keepListsApart(doc));
}

/**
 * Cuts a long body for a preview: a body of at most `limit` characters comes
 * back whole; otherwise it is cut before its last blank line that begins at
 * or before `limit`, when that lies beyond a third of `limit`, else at
 * `limit` characters. No ellipsis is added.
 */
export function clipNoteBody(body: string, limit = 900): string {
  if (body.length <= limit) return body;
  const blank = body.lastIndexOf("\n\n", limit);
  if (blank > limit / 3) return body.slice(0, blank);
  return body.slice(0, limit);
}

const MARKER = "\u0000";

/** Stored Markdown as plain text, for previews and search snippets. */
export function previewText(markdown: string): string {
  return markdown
    .replace(/\\([\\`*_{}[\]()#+\-.!>~|])/g, `${MARKER}$1`)
    .replace(/^#{1,6}[ \t]*/gm, "")
    .replace(/^[ \t]*(?:(?:[-*+]|\d+[.)])(?=[ \t]|$)|>)[ \t]*/gm, "")
    .replace(/(?<!\u0000)(?:\*\*|__|~~|\*|_|`)/g, "")
    .replace(/\u0000/g, "")
    .replace(/&(lt|gt|amp|quot|#39|nbsp);/g, (_, name: string) => ENTITIES[name])
    .replace(/\s+/g, " ")
    .trim();
}

const ENTITIES: Record<string, string> = { lt: "<", gt: ">", amp: "&", quot: '"', "#39": "'", nbsp: " " };
