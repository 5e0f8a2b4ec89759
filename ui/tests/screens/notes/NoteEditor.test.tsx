import type { Editor } from "@tiptap/core";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";

import { startTexts, t } from "../../../src/i18n/texts";
import { MarkdownView } from "../../../src/screens/notes/MarkdownView";
import { NoteEditor } from "../../../src/screens/notes/NoteEditor";
import { handOverOpenNotes, NOTE_DRAFT_DELAY_MS } from "../../../src/screens/notes/noteSaver";

// What the editor asks of the page that jsdom lacks: layout rectangles (for
// scrolling the cursor into view) and the clipboard event of a paste.
const noRects = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
Range.prototype.getClientRects = noRects;
Range.prototype.getBoundingClientRect = () => new DOMRect();
Element.prototype.getClientRects ??= noRects;
globalThis.ClipboardEvent ??= class extends Event {
  clipboardData = null;
} as unknown as typeof ClipboardEvent;

beforeAll(() => startTexts("en-GB"));
afterEach(cleanup);

function backend() {
  const calls: string[] = [];
  return {
    calls,
    saveDraft: vi.fn(async (_id: number, body: string) => {
      calls.push(`save ${body}`);
    }),
    commit: vi.fn(async () => {
      calls.push("commit");
      return true;
    }),
  };
}

function editorOf(container: HTMLElement): Editor {
  const area = container.querySelector(".ProseMirror") as HTMLElement & { editor?: Editor };
  expect(area.editor).toBeTruthy();
  return area.editor!;
}

const HOSTILE = [
  "<script>alert(1)</script>",
  '<img src="x" onerror="alert(1)">',
  "[click](javascript:alert(1))",
  "<a href='javascript:alert(1)'>link</a>",
  "www.example.org and https://example.org",
].join("\n\n");

describe("MarkdownView", () => {
  it("draws note elements and never HTML or links", () => {
    const { container } = render(<MarkdownView full body={HOSTILE + "\n\n**b** *i* ~~s~~ `c`\n\n## H\n\n- a\n\n3. n\n\n> q\n\n```\nx\n```\n\n---"} />);
    expect(container.querySelector("script, img, a, iframe")).toBeNull();
    expect(container.textContent).toContain("<script>alert(1)</script>");
    expect(container.textContent).toContain('<img src="x" onerror="alert(1)">');
    expect(container.textContent).toContain("www.example.org and https://example.org");
    const root = container.firstElementChild!;
    expect(root.className).toBe("markdown note-full");
    for (const selector of ["strong", "em", "s", "code", "h2", "ul > li", "ol[start='3'] > li", "blockquote > p", "pre > code", "hr"]) {
      expect(root.querySelector(selector), selector).not.toBeNull();
    }
  });

  it("previews a long body cut before its last blank line", () => {
    const body = "a".repeat(600) + "\n\n" + "b".repeat(600);
    const { container } = render(<MarkdownView body={body} />);
    expect(container.firstElementChild!.className).toBe("markdown note-preview");
    expect(container.textContent).toBe("a".repeat(600));
  });
});

describe("NoteEditor", () => {
  it("shows hostile stored text as text and stores it escaped", async () => {
    vi.useFakeTimers();
    try {
      const saves = backend();
      const { container } = render(<NoteEditor noteId={1} body={HOSTILE} onSaved={() => {}} backend={saves} />);
      const area = container.querySelector(".ProseMirror")!;
      expect(area.querySelector("script, img, a, iframe")).toBeNull();
      expect(area.textContent).toContain("<script>alert(1)</script>");

      const editor = editorOf(container);
      act(() => {
        editor.commands.focus("end");
        editor.commands.insertContent("!");
      });
      await act(() => vi.advanceTimersByTimeAsync(NOTE_DRAFT_DELAY_MS));
      const stored = saves.saveDraft.mock.calls.at(-1)![1];
      expect(stored).toContain("&lt;script&gt;alert(1)&lt;/script&gt;");
      expect(stored).toContain("&lt;img src=\"x\" onerror=\"alert(1)\"&gt;");
      expect(stored).not.toMatch(/<|\]\(/);
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps only the editor's features from pasted rich text", () => {
    const saves = backend();
    const { container } = render(<NoteEditor noteId={1} body="" onSaved={() => {}} backend={saves} />);
    const editor = editorOf(container);
    act(() => {
      editor.view.pasteHTML(
        '<h4>Minutes</h4><p>See <a href="javascript:alert(1)">the link</a> <u>under</u> <span style="color:red">red</span>' +
          '<img src="x" onerror="alert(1)"></p><table><tr><td>cell</td></tr></table><script>alert(2)</script>' +
          "<ul><li><b>bold</b> item</li></ul>",
      );
    });
    const stored = editor.getMarkdown();
    expect(stored).not.toMatch(/<|>|\]\(|!\[|\|/);
    expect(stored.startsWith("Minutes\n\n")).toBe(true);
    expect(stored).toContain("the link");
    expect(stored).toContain("cell");
    expect(stored).toContain("- **bold** item");
    expect(stored).not.toContain("alert(2)");
  });

  it("stores pasted HTML source text as text, escaped", () => {
    const { container } = render(<NoteEditor noteId={1} body="" onSaved={() => {}} backend={backend()} />);
    const editor = editorOf(container);
    act(() => {
      editor.view.pasteText('<img src="x" onerror="alert(1)"> & <script>alert(2)</script>');
    });
    expect(container.querySelector(".ProseMirror img, .ProseMirror script")).toBeNull();
    expect(editor.getMarkdown()).toBe("&lt;img src=\"x\" onerror=\"alert(1)\"&gt; &amp; &lt;script&gt;alert(2)&lt;/script&gt;");
  });

  it("saves nothing for a note only opened and left, even one the editor gives a trailing paragraph", async () => {
    const saves = backend();
    const { container } = render(<NoteEditor noteId={3} body={"# Title\n\n- item"} onSaved={() => {}} backend={saves} />);
    const editor = editorOf(container);
    act(() => {
      editor.commands.setTextSelection(3);
    });
    expect(editor.getJSON().content?.at(-1)?.type).toBe("paragraph");
    await act(async () => {
      fireEvent.blur(container.querySelector(".ProseMirror")!);
    });
    expect(saves.calls).toEqual(["commit"]);
  });

  it("commits on Ctrl+S and consumes the key", async () => {
    const saves = backend();
    const { container } = render(<NoteEditor noteId={3} body="hello" onSaved={() => {}} backend={saves} />);
    const area = container.querySelector(".ProseMirror")!;
    const event = new KeyboardEvent("keydown", { key: "s", ctrlKey: true, bubbles: true, cancelable: true });
    await act(async () => {
      area.dispatchEvent(event);
    });
    expect(event.defaultPrevented).toBe(true);
    expect(saves.calls).toEqual(["commit"]);
  });

  it("saves the draft and then commits when it loses the focus right after typing", async () => {
    const saves = backend();
    const saved = vi.fn();
    const { container } = render(<NoteEditor noteId={3} body="hello" onSaved={saved} backend={saves} />);
    const editor = editorOf(container);
    act(() => {
      editor.commands.focus("end");
      editor.commands.insertContent(" world");
    });
    await act(async () => {
      fireEvent.blur(container.querySelector(".ProseMirror")!);
    });
    expect(saves.calls).toEqual(["save hello world", "commit"]);
    expect(saved).toHaveBeenCalledTimes(1);
    expect(await screen.findByText(t("save.saved"), { exact: false })).toBeTruthy();
  });

  it("hands its text over before a lock and takes no more typing", async () => {
    const saves = backend();
    const { container } = render(<NoteEditor noteId={3} body="hello" onSaved={() => {}} backend={saves} />);
    const editor = editorOf(container);
    act(() => {
      editor.commands.focus("end");
      editor.commands.insertContent(" wor");
    });
    await act(() => handOverOpenNotes());
    expect(saves.calls).toEqual(["save hello wor"]);
    expect(editor.isEditable).toBe(false);
    expect(container.querySelector(".ProseMirror")!.getAttribute("contenteditable")).toBe("false");
  });

  it("shows a failed save beside the toolbar", async () => {
    const saves = backend();
    saves.saveDraft.mockRejectedValueOnce("That note isn't there any more.");
    const { container } = render(<NoteEditor noteId={3} body="" onSaved={() => {}} backend={saves} />);
    const editor = editorOf(container);
    act(() => {
      editor.commands.insertContent("x");
    });
    await act(async () => {
      fireEvent.blur(container.querySelector(".ProseMirror")!);
    });
    expect(screen.getByRole("alert").textContent).toBe(t("save.notSavedBecause", { error: "That note isn't there any more." }));
  });

  it("names the area and its toolbar and marks the active format", () => {
    const { container } = render(<NoteEditor noteId={3} body="**bold**" onSaved={() => {}} backend={backend()} general />);
    const area = container.querySelector(".ProseMirror")!;
    expect(area.classList.contains("note-text")).toBe(true);
    expect(area.classList.contains("markdown")).toBe(true);
    expect(area.getAttribute("spellcheck")).toBe("true");
    expect(area.getAttribute("aria-label")).toBe(t("record.kind.note"));
    const toolbar = screen.getByRole("toolbar", { name: t("editor.formatting") });
    expect(toolbar.querySelectorAll("button")).toHaveLength(6);
    const editor = editorOf(container);
    act(() => {
      editor.commands.setTextSelection(2);
    });
    expect(screen.getByRole("button", { name: t("editor.bold") }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: t("editor.italic") }).getAttribute("aria-pressed")).toBe("false");
  });
});
