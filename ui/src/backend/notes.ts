// Commands of session notes, general notes and search.
import { invoke } from "./bridge";

export const notesApi = {
  saveNoteDraft: (id: number, body: string) => invoke<string>("save_note_draft", { id, body }),
  commitNote: (id: number) => invoke<boolean>("commit_note", { id }),
  note: (id: number) => invoke("note", { id }),
  setNoteTitle: (id: number, title: string | null) => invoke("set_note_title", { id, title }),
  clientNotes: (id: number) => invoke("client_notes", { id }),
  createGeneralNote: (client: number) => invoke<number>("create_general_note", { client }),
  discardBlankNote: (id: number) => invoke<boolean>("discard_blank_note", { id }),
  binNote: (id: number, restore: boolean = false) => invoke("bin_note", { id, restore }),
  takeNoteOutOfBin: (id: number, client: number | null) => invoke("take_note_out_of_bin", { id, client }),
  sessionToGeneralNote: (id: number) => invoke<number>("session_to_general_note", { id }),
  generalNoteToSession: (id: number) => invoke<number>("general_note_to_session", { id }),
  clientNoteMatches: (id: number, query: string) => invoke("client_note_matches", { id, query }),
  clientCrmEvents: (id: number) => invoke("client_crm_events", { id }),
  search: (query: string) => invoke("search", { query }),
};

