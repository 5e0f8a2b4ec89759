// The client record's data: the client with their sessions and general
// notes, read together (nothing shows until all three answer), and the save
// of one field, which updates the record in place.
import { useCallback, useEffect, useState } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { ClientDetails, ClientField, ClientNoteRow, ClientSessionRow } from "../../backend/types";
import { useMounted } from "../../state/loaded";
import type { SaveField } from "./recordTypes";

export interface LoadedRecord {
  client: ClientDetails;
  sessions: ClientSessionRow[];
  notes: ClientNoteRow[];
}

/** The fields shown in the client list too: a save of one changes the list. */
const NAME_FIELDS: readonly ClientField[] = ["first_name", "last_name", "pronouns"];

export interface ClientRecordData {
  record: LoadedRecord | null;
  loadError: string | null;
  /** Shows a failure in place of the whole record. */
  setLoadError: (text: string) => void;
  reload: () => Promise<unknown>;
  saveField: SaveField;
}

export function useClientRecord(clientId: number, onListChanged: () => void): ClientRecordData {
  const [record, setRecord] = useState<LoadedRecord | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const mounted = useMounted();

  const reload = useCallback(() => {
    return Promise.all([api.client(clientId), api.clientSessions(clientId), api.clientNotes(clientId)]).then(
      ([client, sessions, notes]) => {
        if (mounted()) setRecord({ client, sessions, notes });
      },
      (failure) => mounted() && setLoadError(failureText(failure)),
    );
  }, [clientId]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const saveField = useCallback<SaveField>(
    async (field, value) => {
      await api.updateClientField(clientId, field, value);
      if (!mounted()) return;
      setRecord((was) => (was ? { ...was, client: { ...was.client, fields: { ...was.client.fields, [field]: value } } } : was));
      if (NAME_FIELDS.includes(field)) onListChanged();
    },
    [clientId, onListChanged],
  );

  return { record, loadError, setLoadError, reload, saveField };
}
