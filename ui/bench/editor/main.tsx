// The note editor alone on a page, for the keystroke benchmark: the backend
// is a stand-in that answers at once, and the page exposes mount() and the
// keystroke figures it records.
import type { Editor } from "@tiptap/core";
import { createRoot } from "react-dom/client";

import { startTexts } from "../../src/i18n/texts";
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
const saves: number[] = [];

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
    bench: {
      mount(bytes: number): Promise<void>;
      figures(): { work: number[]; frame: number[]; saves: number[] };
    };
  }
}

window.bench = {
  async mount(bytes) {
    await startTexts("en-GB");
    work.length = 0;
    frame.length = 0;
    saves.length = 0;
    root.render(
      <NoteEditor
        key={bytes}
        noteId={1}
        body={noteOf(bytes)}
        onSaved={() => {}}
        backend={{
          saveDraft: async (_id, body) => void saves.push(body.length),
          commit: async () => false,
        }}
      />,
    );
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
  figures: () => ({ work: [...work], frame: [...frame], saves: [...saves] }),
};
