// Commands of the labels of clients and sessions.
import { invoke } from "./bridge";
import type { Label } from "../backend/types";

export const labelsApi = {
  labels: () => invoke<Label[]>("labels"),
  createLabel: (name: string, appliesTo: string) => invoke<Label>("create_label", { name, appliesTo }),
  setClientLabel: (contactId: number, labelId: number, on: boolean) =>
    invoke("set_client_label", { contactId, labelId, on }),
  setSessionLabel: (sessionId: number, labelId: number, on: boolean) =>
    invoke("set_session_label", { sessionId, labelId, on }),
  labelUses: () => invoke("label_uses"),
  renameLabel: (id: number, name: string) => invoke("rename_label", { id, name }),
  recolourLabel: (id: number, colour: string) => invoke("recolour_label", { id, colour }),
  deleteLabel: (id: number) => invoke("delete_label", { id }),
};

