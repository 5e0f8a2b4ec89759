// The note editor alone on a page, for the keystroke benchmark and the
// browser tests: the backend is a stand-in that keeps the note's draft and
// answers at once; the page exposes mount(), what was saved, and the
// keystroke figures it records.
import type { Editor } from "@tiptap/core";
import { createRoot } from "react-dom/client";

import { startTexts } from "../../src/i18n/texts";
import { writeMarkdown } from "../../src/screens/notes/markdown";
import { NoteEditor } from "../../src/screens/notes/NoteEditor";
import "../../src/styles/index.css";

const PARAGRAPH =
  "Client described a difficult week at work, with *poor sleep* and **rising anxiety** before meetings; " +
  "we looked at what helped last time & agreed a small step for the coming days. ";

/** A note of about `bytes` characters of ordinary stored text. */
function noteOf(bytes: number): string {
  let body = "";
  while (body.length < bytes) body += `## Topic ${body.length}\n\n${PARAGRAPH.repeat(3)}\n\n- one thing\n- another thing\n\n`;
  return body.slice(0, bytes).replace(/\s+$/, "");
}

const root = createRoot(document.getElementById("root")!);
const work: number[] = [];
const frame: number[] = [];
const saves: string[] = [];
let commits = 0;

// Per keystroke: the work from the key until the editor has applied the
// change, the page has re-rendered what depends on it and the layout is
// done (forced there), and the time until the next frame.
let pressed: number | null = null;
window.addEventListener(
  "keydown",
  () => {
    const start = performance.now();
    pressed = start;
    requestAnimationFrame(() => {
      void document.body.offsetHeight;
      frame.push(performance.now() - start);
    });
  },
  true,
);

function recordWork() {
  if (pressed === null) return;
  const start = pressed;
  pressed = null;
  // React applies the toolbar's state in a microtask after the transaction.
  queueMicrotask(() =>
    queueMicrotask(() => {
      void document.body.offsetHeight;
      work.push(performance.now() - start);
    }),
  );
}

declare global {
  interface Window {
    harness: {
      /** Opens the editor on a stored body, or on a note of that many
       * characters. */
      mount(body: string | number): Promise<void>;
      /** The draft bodies saved so far, and the number of commits. */
      saved(): { drafts: string[]; commits: number };
      figures(): { work: number[]; frame: number[] };
      /** How long writing the open note as Markdown takes, in ms (what a
       * draft save does on the page's thread before it sends the text). */
      writeTime(): number;
    };
  }
}

let mounted = 0;

window.harness = {
  async mount(body) {
    await startTexts("en-GB");
    work.length = 0;
    frame.length = 0;
    saves.length = 0;
    commits = 0;
    mounted += 1;
    root.render(
      <NoteEditor
        key={mounted}
        noteId={1}
        body={typeof body === "number" ? noteOf(body) : body}
        onSaved={() => {}}
        backend={{
          saveDraft: async (_id, text) => void saves.push(text),
          commit: async () => {
            commits += 1;
            return false;
          },
        }}
      />,
    );
    await new Promise((resolve) => setTimeout(resolve, 20));
    for (let tries = 0; tries < 200 && !document.querySelector(".ProseMirror"); tries++) {
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    const area = document.querySelector<HTMLElement & { editor?: Editor }>(".ProseMirror")!;
    area.editor!.on("transaction", ({ transaction }) => {
      if (transaction.docChanged) recordWork();
    });
    area.focus();
    const selection = window.getSelection()!;
    selection.selectAllChildren(area);
    selection.collapseToEnd();
  },
  saved: () => ({ drafts: [...saves], commits }),
  figures: () => ({ work: [...work], frame: [...frame] }),
  writeTime() {
    const editor = document.querySelector<HTMLElement & { editor?: Editor }>(".ProseMirror")!.editor!;
    const times: number[] = [];
    for (let i = 0; i < 7; i++) {
      const start = performance.now();
      writeMarkdown(editor.getJSON());
      times.push(performance.now() - start);
    }
    return times.sort((a, b) => a - b)[3];
  },
};
