// The bin's contents: read on mount and again on request; an answer that
// comes after the view has gone is dropped.
import { useCallback, useEffect, useState } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { PersonRef } from "../../backend/types";
import { useMounted } from "../../state/loaded";

export interface BinAnswer {
  days: number;
  clients: (PersonRef & { deleted_at: string; solo_sessions: number })[];
  sessions: { id: number; starts_at: string; deleted_at: string; people: PersonRef[] }[];
  notes: {
    id: number;
    title: string | null;
    body: string;
    created_at: string;
    deleted_at: string;
    legacy_id: number | null;
    client: PersonRef | null;
  }[];
}

export interface BinContents {
  /** Null until the first answer. */
  bin: BinAnswer | null;
  /** A failed read, or a failed action the view reports here. */
  error: string | null;
  setError: (text: string | null) => void;
  reload: () => void;
}

export function useBin(): BinContents {
  const [bin, setBin] = useState<BinAnswer | null>(null);
  const [error, setError] = useState<string | null>(null);
  const mounted = useMounted();

  const reload = useCallback(() => {
    (api.bin() as Promise<BinAnswer>).then(
      (answer) => mounted() && setBin(answer),
      (failure) => mounted() && setError(failureText(failure)),
    );
  }, [mounted]);

  useEffect(() => {
    reload();
  }, [reload]);

  return { bin, error, setError, reload };
}
