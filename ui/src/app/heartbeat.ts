// Tells the backend the user is still at work, so the idle lock counts from
// the last input (to within REPORT_EVERY_MS).
import { useEffect } from "react";

import { direct } from "../backend/api";

const REPORT_EVERY_MS = 15000;
const ACTIVITY_EVENTS = ["mousemove", "keydown", "mousedown", "wheel", "touchstart"] as const;

export function useActivityHeartbeat(active: boolean): void {
  useEffect(() => {
    if (!active) return;
    let lastReport: number | null = null;
    const onActivity = () => {
      const now = Date.now();
      if (lastReport !== null && now - lastReport < REPORT_EVERY_MS) return;
      lastReport = now;
      direct.stillHere().catch(() => undefined);
    };
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, onActivity, { passive: true });
    return () => {
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, onActivity);
    };
  }, [active]);
}
