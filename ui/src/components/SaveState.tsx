// The state of a save and its visible mark.
import { useCallback, useEffect, useRef, useState } from "react";

import { failureText } from "../backend/bridge";
import { t } from "../i18n/texts";
import { useMounted } from "../state/loaded";

export const SAVED_MS = 1800;

export type SaveStatus = "idle" | "saving" | "saved" | "error";

export interface SaveState {
  state: SaveStatus;
  error: string | null;
  /** Runs the action; answers whether it succeeded. */
  run: (action: () => Promise<unknown> | unknown) => Promise<boolean>;
}

export function useSaveState(): SaveState {
  const [state, setState] = useState<SaveStatus>("idle");
  const [error, setError] = useState<string | null>(null);
  const timer = useRef<number | null>(null);
  const mounted = useMounted();

  useEffect(() => {
    return () => {
      if (timer.current !== null) window.clearTimeout(timer.current);
    };
  }, []);

  const run = useCallback(async (action: () => Promise<unknown> | unknown) => {
    setState("saving");
    setError(null);
    try {
      await action();
    } catch (failure) {
      if (mounted()) {
        setError(failureText(failure));
        setState("error");
      }
      return false;
    }
    if (mounted()) {
      setState("saved");
      if (timer.current !== null) window.clearTimeout(timer.current);
      timer.current = window.setTimeout(() => {
        timer.current = null;
        if (mounted()) setState("idle");
      }, SAVED_MS);
    }
    return true;
  }, []);

  return { state, error, run };
}

export function SaveMark({ state, error }: { state: SaveStatus; error?: string | null }) {
  switch (state) {
    case "saving":
      return <span className="save-mark muted">{t("save.saving")}</span>;
    case "saved":
      return (
        <span className="save-mark good" role="status">
          ✓ {t("save.saved")}
        </span>
      );
    case "error":
      return (
        <span className="save-mark bad" role="alert">
          {error || t("save.notSaved")}
        </span>
      );
    default:
      return null;
  }
}
