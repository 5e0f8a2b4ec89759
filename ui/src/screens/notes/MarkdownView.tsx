// Stored note text shown read-only: read with the editor's own reader and
// extension list, then drawn as page elements. Nothing is ever inserted as
// HTML and nothing is a link: text is text, whatever it holds.
import type { JSONContent } from "@tiptap/core";
import { useMemo, type ReactNode } from "react";

import { clipNoteBody, readMarkdown } from "./markdown";

const MARK_ELEMENTS: Record<string, "strong" | "em" | "s" | "code"> = {
  bold: "strong",
  italic: "em",
  strike: "s",
  code: "code",
};

function drawText(node: JSONContent, key: number): ReactNode {
  let drawn: ReactNode = node.text ?? "";
  for (const mark of node.marks ?? []) {
    const Element = MARK_ELEMENTS[mark.type];
    if (Element) drawn = <Element>{drawn}</Element>;
  }
  return <span key={key}>{drawn}</span>;
}

function headingLevel(level: unknown): "h1" | "h2" | "h3" {
  if (typeof level !== "number") return "h2";
  if (level <= 1) return "h1";
  return level === 2 ? "h2" : "h3";
}

function drawChildren(node: JSONContent): ReactNode[] {
  return (node.content ?? []).map(drawNode);
}

function drawNode(node: JSONContent, key: number): ReactNode {
  switch (node.type) {
    case "text":
      return drawText(node, key);
    case "paragraph":
      return <p key={key}>{drawChildren(node)}</p>;
    case "heading": {
      const Heading = headingLevel(node.attrs?.level);
      return <Heading key={key}>{drawChildren(node)}</Heading>;
    }
    case "bulletList":
      return <ul key={key}>{drawChildren(node)}</ul>;
    case "orderedList": {
      const start = typeof node.attrs?.start === "number" ? node.attrs.start : 1;
      return (
        <ol key={key} start={start}>
          {drawChildren(node)}
        </ol>
      );
    }
    case "listItem":
      return <li key={key}>{drawChildren(node)}</li>;
    case "blockquote":
      return <blockquote key={key}>{drawChildren(node)}</blockquote>;
    case "codeBlock":
      return (
        <pre key={key}>
          <code>{drawChildren(node)}</code>
        </pre>
      );
    case "hardBreak":
      return <br key={key} />;
    case "horizontalRule":
      return <hr key={key} />;
    default:
      return <span key={key}>{drawChildren(node)}</span>;
  }
}

/** A note body drawn read-only; a preview (the default) shows the body cut
 * by clipNoteBody. */
export function MarkdownView({ body, full = false }: { body: string; full?: boolean }) {
  const drawn = useMemo(() => drawChildren(readMarkdown(full ? body : clipNoteBody(body, 900))), [body, full]);
  return <div className={full ? "markdown note-full" : "markdown note-preview"}>{drawn}</div>;
}
