// A stored setting a section shows: read on mount and again on request
// (after the section changed it). The answer is handed to `show` only while
// the section is mounted; a failed read leaves to `show` what the section
// shows then (the fields keep what they show, unless `fallback` is given).
import { useCallback, useEffect } from "react";

import { useMounted } from "../../state/loaded";

export function useSettingValue<T>(
  read: () => Promise<T>,
  show: (value: T) => void,
  fallback?: () => T,
): () => Promise<void> {
  const mounted = useMounted();
  // `read` and `show` are the section's own and do not change meaning.
  const reload = useCallback(async () => {
    let value: T;
    try {
      value = await read();
    } catch {
      if (fallback === undefined) return;
      value = fallback();
    }
    if (mounted()) show(value);
  }, [mounted]);

  useEffect(() => {
    void reload();
  }, [reload]);

  return reload;
}
