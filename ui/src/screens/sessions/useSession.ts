// One session's record for the detail pane: read when the session is shown
// and again after each change. A failure of the first read is the view's
// load failure; a failure of a later read is the caller's (the save mark
// shows it). An answer that comes after the view has gone is dropped.
import { useCallback, useEffect, useState } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { SessionRecord } from "../../backend/types";
import { useMounted } from "../../state/loaded";

export interface LoadedSession {
  /** Null until the first answer. */
  session: SessionRecord | null;
  loadError: string | null;
  reload: () => Promise<void>;
}

export function useSession(sessionId: number): LoadedSession {
  const [session, setSession] = useState<SessionRecord | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const mounted = useMounted();

  const reload = useCallback(async () => {
    const next = await api.session(sessionId);
    if (mounted()) setSession(next);
  }, [sessionId, mounted]);

  useEffect(() => {
    reload().catch((failure) => mounted() && setLoadError(failureText(failure)));
  }, [reload, mounted]);

  return { session, loadError, reload };
}
