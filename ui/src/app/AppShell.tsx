// The application shell: a sidebar beside the current view. For now the
// sidebar holds only the brand row with the lock button, over an empty
// content area; the views come later behind the same interface.
import type { ReactNode } from "react";

import { t } from "../i18n/texts";
import { LockIcon } from "../components/icons";

/** The vault sections of the settings that the root screen draws. */
export type VaultSection = "security" | "backups" | "storage";

export interface AppShellProps {
  /** Draws one of the vault sections of the settings. */
  settings: (section: VaultSection) => ReactNode;
  /** The status's backup error is set. */
  backupProblem: boolean;
  devBuild: boolean;
  onLock: () => void;
  /** Refreshes the status and the overview, for when the settings open. */
  onOpenSettings: () => void;
}

export function AppShell({ devBuild, onLock }: AppShellProps) {
  return (
    <div className="app-shell">
      <nav className="sidebar" aria-label={t("nav.sections")}>
        <div className="brand-row">
          <span className="brand">Orrimel</span>
          <button type="button" className="icon-button" title={t("nav.lock")} aria-label={t("nav.lock")} onClick={onLock}>
            <LockIcon />
          </button>
        </div>
        <div className="sidebar-foot">{devBuild && <span className="dev-tag">{t("nav.devBuild")}</span>}</div>
      </nav>
      <main className="content" />
    </div>
  );
}
