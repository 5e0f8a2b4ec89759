// The clients view's lists: the live clients in the backend's order and the
// labels, each read again on request; a failure of either shows in the list
// pane.
import { useCallback, useState } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { ClientListRow, Label } from "../../backend/types";
import { useMounted } from "../../state/loaded";

export interface ClientLists {
  /** Null until the first answer. */
  clients: ClientListRow[] | null;
  labels: Label[];
  listError: string | null;
  setListError: (text: string | null) => void;
  reloadClients: () => Promise<unknown>;
  reloadLabels: () => Promise<unknown>;
  reloadAll: () => Promise<unknown>;
}

export function useClientList(): ClientLists {
  const [clients, setClients] = useState<ClientListRow[] | null>(null);
  const [labels, setLabels] = useState<Label[]>([]);
  const [listError, setListError] = useState<string | null>(null);
  const mounted = useMounted();

  const reloadClients = useCallback(() => {
    return api.clients().then(
      (rows) => {
        if (!mounted()) return;
        setClients(rows);
        setListError(null);
      },
      (failure) => mounted() && setListError(failureText(failure)),
    );
  }, []);
  const reloadLabels = useCallback(() => {
    return api.labels().then(
      (rows) => mounted() && setLabels(rows),
      (failure) => mounted() && setListError(failureText(failure)),
    );
  }, []);
  const reloadAll = useCallback(() => Promise.all([reloadClients(), reloadLabels()]), [reloadClients, reloadLabels]);

  return { clients, labels, listError, setListError, reloadClients, reloadLabels, reloadAll };
}
