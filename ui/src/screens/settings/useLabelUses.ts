// The labels section's list: every label with how often it is used, read
// on mount and again after each change; a failed read shows above the list
// until a read succeeds. An answer after the section has gone is dropped.
import { useCallback, useEffect, useState } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { Label } from "../../backend/types";
import { useMounted } from "../../state/loaded";

export interface LabelUse extends Label {
  uses: number;
}

export interface LabelUses {
  /** Null until the first answer. */
  labels: LabelUse[] | null;
  error: string | null;
  reload: () => Promise<void>;
}

export function useLabelUses(): LabelUses {
  const [labels, setLabels] = useState<LabelUse[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const mounted = useMounted();

  const reload = useCallback(async () => {
    try {
      const answer = (await api.labelUses()) as LabelUse[];
      if (!mounted()) return;
      setLabels(answer);
      setError(null);
    } catch (failure) {
      if (mounted()) setError(failureText(failure));
    }
  }, [mounted]);

  useEffect(() => {
    void reload();
  }, [reload]);

  return { labels, error, reload };
}
