// The executors section's data: the status, the log and the contact labels,
// read on mount and every 5 seconds, and the one way the section runs an
// action (busy meanwhile, its failure in the error line, a fresh read after).
import { useCallback, useEffect, useState } from "react";

import { api } from "../../../backend/api";
import { failureText } from "../../../backend/bridge";
import type { ExecutorLogEntry, ExecutorStatus } from "../../../backend/executors";
import type { Label } from "../../../backend/types";
import { useMounted } from "../../../state/loaded";
import { EXECUTOR_POLL_MS } from "./model";

export interface Executors {
  status: ExecutorStatus | null;
  contactLabels: Label[];
  log: ExecutorLogEntry[];
  error: string | null;
  setError: (error: string | null) => void;
  busy: boolean;
  load: () => Promise<void>;
  run: (action: () => Promise<unknown>) => Promise<void>;
}

export function useExecutors(): Executors {
  const [status, setStatus] = useState<ExecutorStatus | null>(null);
  const [contactLabels, setContactLabels] = useState<Label[]>([]);
  const [log, setLog] = useState<ExecutorLogEntry[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const mounted = useMounted();

  const load = useCallback(async () => {
    try {
      const [nextStatus, nextLog, labels] = await Promise.all([
        api.executorStatus(),
        api.executorLog(),
        api.labels() as Promise<Label[]>,
      ]);
      if (!mounted()) return;
      setStatus(nextStatus);
      setLog(nextLog);
      setContactLabels(labels.filter((label) => label.applies_to === "contact"));
    } catch (failure) {
      if (mounted()) setError(failureText(failure));
    }
  }, []);

  useEffect(() => {
    void load();
    const timer = window.setInterval(() => void load(), EXECUTOR_POLL_MS);
    return () => {
      window.clearInterval(timer);
    };
  }, [load]);

  /** Runs one action of the section: busy while it runs, its failure in the
   * error line, and a fresh load afterwards whatever happened. */
  const run = async (action: () => Promise<unknown>) => {
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (failure) {
      if (mounted()) setError(failureText(failure));
    } finally {
      if (mounted()) setBusy(false);
    }
    await load();
  };

  return { status, contactLabels, log, error, setError, busy, load, run };
}
