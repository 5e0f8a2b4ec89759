// Commands of the change history.
import { invoke } from "./bridge";

export const historyApi = {
  clientHistory: (id: number, before: number | null, limit: number | null) =>
    invoke("client_history", { id, before, limit }),
  sessionHistory: (id: number, before: number | null, limit: number | null) =>
    invoke("session_history", { id, before, limit }),
  activity: (kinds: string[], before: number | null, limit: number | null) =>
    invoke("activity", { kinds, before, limit }),
  putBack: (changeId: number) => invoke("put_back", { changeId }),
  restoreNoteVersion: (changeId: number) => invoke("restore_note_version", { changeId }),
};

