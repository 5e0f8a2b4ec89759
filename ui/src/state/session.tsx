// The unlocked session: what the root screen holds while the page is
// unlocked, given to every screen inside the shell through one context
// instead of props handed down through the shell.
import { createContext, useContext, type ReactNode } from "react";

import type { Overview, Status } from "../backend/types";

export interface UnlockedSession {
  /** The last answer of `status`. */
  status: Status;
  /** The database overview the page holds while unlocked. */
  overview: Overview;
  /** Asks for `status` again. */
  refreshStatus: () => void;
  /** Takes the overview that a restore answered. */
  onRestored: (overview: Overview) => void;
  /** Asks for the recovery key and shows it; answers the failure's text, or
   * nothing on success. */
  showRecoveryKey: () => Promise<string | undefined>;
}

const SessionContext = createContext<UnlockedSession | null>(null);

export function UnlockedSessionProvider({ value, children }: { value: UnlockedSession; children: ReactNode }) {
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

/** The unlocked session; only screens inside the shell may ask for it. */
export function useUnlockedSession(): UnlockedSession {
  const session = useContext(SessionContext);
  if (session === null) throw new Error("useUnlockedSession is used outside the unlocked shell");
  return session;
}
