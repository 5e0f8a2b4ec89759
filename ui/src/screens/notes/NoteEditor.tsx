// The note editor: a rich-text editor over the stored Markdown of one note,
// with its formatting toolbar and save state. The editor is made once per
// NoteEditor with the body it was given and is never reloaded from the
// backend while it lives; its owner makes a new one for another note.
//
// Saving: every change restarts the draft timer; a commit is asked for on
// Ctrl+S, when the editor loses the focus, every five minutes, and when the
// editor closes. All saves and commits of one editor run in one queue
// (NoteSaver), one at a time. Before a lock the page did not ask for, the
// editor hands its text over (handOverOpenNotes) and takes no more typing.
import { Extension } from "@tiptap/core";
import { Placeholder } from "@tiptap/extensions";
import { EditorContent, useEditor, useEditorState, type Editor } from "@tiptap/react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { api } from "../../backend/api";
import { TipButton } from "../../components/TipButton";
import { t } from "../../i18n/texts";
import type { Shortcut } from "../../lib/shortcuts";
import { noteExtensions, noteMarkdown, writeMarkdown } from "./markdown";
import { NoteSaver, type NoteBackend, type NoteSaveState } from "./noteSaver";

export interface NoteEditorProps {
  noteId: number;
  /** The draft's text when a draft exists, else the saved text. */
  body: string;
  /** Runs after a commit that changed the stored note. */
  onSaved: () => void;
  general?: boolean;
  /** The commands behind the saves; the backend's unless given. */
  backend?: NoteBackend;
}

const BACKEND: NoteBackend = {
  saveDraft: (id, body) => api.saveNoteDraft(id, body),
  commit: (id) => api.commitNote(id),
};

/** The editor's own shortcuts: Ctrl+L toggles a bulleted list; Ctrl+S
 * commits the note and is consumed, so no save dialog opens. */
const NoteKeys = Extension.create<{ commit: () => void }>({
  name: "noteKeys",
  addOptions() {
    return { commit: () => {} };
  },
  addKeyboardShortcuts() {
    return {
      "Mod-l": () => this.editor.commands.toggleBulletList(),
      "Mod-s": () => {
        this.options.commit();
        return true;
      },
    };
  },
});

function placeholderKey(general: boolean) {
  return general ? "session.notePlaceholderGeneral" : "session.notePlaceholder";
}

function areaLabelKey(general: boolean) {
  return general ? "record.kind.note" : "session.noteLabel";
}

function editorAttributes(general: boolean): Record<string, string> {
  return { class: "note-text markdown", spellcheck: "true", "aria-label": t(areaLabelKey(general)), "aria-multiline": "true" };
}

interface ToolState {
  bold: boolean;
  italic: boolean;
  heading: boolean;
  bullets: boolean;
  numbered: boolean;
  quote: boolean;
}

const TOOLS: { name: keyof ToolState; glyph: string; label: string; shortcut?: Shortcut; run: (editor: Editor) => void }[] = [
  { name: "bold", glyph: "editor.boldGlyph", label: "editor.bold", shortcut: { key: "b" }, run: (e) => e.chain().focus().toggleBold().run() },
  { name: "italic", glyph: "editor.italicGlyph", label: "editor.italic", shortcut: { key: "i" }, run: (e) => e.chain().focus().toggleItalic().run() },
  {
    name: "heading",
    glyph: "editor.headingGlyph",
    label: "editor.heading",
    run: (e) => e.chain().focus().toggleHeading({ level: 2 }).run(),
  },
  { name: "bullets", glyph: "•", label: "editor.bullets", shortcut: { key: "l" }, run: (e) => e.chain().focus().toggleBulletList().run() },
  { name: "numbered", glyph: "1.", label: "editor.numbered", run: (e) => e.chain().focus().toggleOrderedList().run() },
  { name: "quote", glyph: "❝", label: "editor.quote", run: (e) => e.chain().focus().toggleBlockquote().run() },
];

function Toolbar({ editor }: { editor: Editor }) {
  const active = useEditorState({
    editor,
    selector: ({ editor: current }): ToolState => ({
      bold: current.isActive("bold"),
      italic: current.isActive("italic"),
      heading: current.isActive("heading", { level: 2 }),
      bullets: current.isActive("bulletList"),
      numbered: current.isActive("orderedList"),
      quote: current.isActive("blockquote"),
    }),
  });
  return (
    <div className="note-toolbar" role="toolbar" aria-label={t("editor.formatting")}>
      {TOOLS.map((tool) => (
        <TipButton
          key={tool.name}
          label={t(tool.label)}
          shortcut={tool.shortcut}
          className="tool-button"
          aria-pressed={active[tool.name]}
          // Keeps the keyboard focus in the text, so the format applies there
          // and the editor does not lose the focus (which would commit).
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => tool.run(editor)}
        >
          {tool.glyph.startsWith("editor.") ? t(tool.glyph) : tool.glyph}
        </TipButton>
      ))}
    </div>
  );
}

function SaveStateMark({ state }: { state: NoteSaveState }) {
  switch (state.kind) {
    case "saving":
      return <span className="save-mark muted">{t("save.saving")}</span>;
    case "saved":
      return (
        <span className="save-mark saved" role="status">
          {"✓ "}
          {t("save.saved")}
        </span>
      );
    case "error":
      return (
        <span className="save-mark alert" role="alert">
          {t("save.notSavedBecause", { error: state.error })}
        </span>
      );
    default:
      return null;
  }
}

export function NoteEditor({ noteId, body, onSaved, general = false, backend = BACKEND }: NoteEditorProps) {
  const { i18n } = useTranslation();
  const [saveState, setSaveState] = useState<NoteSaveState>({ kind: "idle" });
  const saver = useRef<NoteSaver | null>(null);
  const settled = useRef(false);
  const onSavedNow = useRef(onSaved);
  onSavedNow.current = onSaved;
  const generalNow = useRef(general);
  generalNow.current = general;

  const editor = useEditor(
    {
      extensions: [
        ...noteExtensions,
        noteMarkdown(),
        Placeholder.configure({ placeholder: () => t(placeholderKey(generalNow.current)) }),
        NoteKeys.configure({ commit: () => void saver.current?.commit() }),
      ],
      content: body,
      contentType: "markdown",
      editorProps: { attributes: editorAttributes(general) },
      onUpdate: () => {
        if (settled.current) saver.current?.change();
      },
      onBlur: () => void saver.current?.commit(),
    },
    [],
  );

  useEffect(() => {
    if (!editor) return;
    // The first transaction adds the trailing paragraph after a last block
    // of another kind; that is the editor's shape, not the user's change.
    editor.view.dispatch(editor.state.tr.setMeta("addToHistory", false));
    settled.current = true;
    let lastRead = body;
    const current = new NoteSaver({
      id: noteId,
      body,
      backend,
      read: () => {
        if (!editor.isDestroyed) lastRead = writeMarkdown(editor.getJSON());
        return lastRead;
      },
      onState: setSaveState,
      onSaved: () => onSavedNow.current(),
      onHold: (held) => {
        if (!editor.isDestroyed) editor.setEditable(!held, false);
      },
    });
    saver.current = current;
    return () => {
      saver.current = null;
      settled.current = false;
      void current.close();
    };
    // The editor lives as long as this NoteEditor; its body is read once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editor]);

  // Texts follow the current language: the area's name at once, the
  // placeholder at its next drawing (an empty transaction draws it now).
  useEffect(() => {
    if (!editor || editor.isDestroyed) return;
    editor.setOptions({ editorProps: { attributes: editorAttributes(general) } });
    editor.view.dispatch(editor.state.tr.setMeta("addToHistory", false));
  }, [editor, general, i18n.language]);

  if (!editor) return null;
  return (
    <div className="note-editor">
      <div className="note-editor-bar">
        <Toolbar editor={editor} />
        <SaveStateMark state={saveState} />
      </div>
      <EditorContent editor={editor} />
    </div>
  );
}
