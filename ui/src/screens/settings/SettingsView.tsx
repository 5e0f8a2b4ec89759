// The settings. Filled by the settings issue, one file per section in this
// folder; for now an empty content area.
import type { ReactNode } from "react";

import type { SettingsSection, VaultSection } from "./sections";

export interface SettingsViewProps {
  section: SettingsSection;
  onSection: (section: SettingsSection) => void;
  /** Draws one of the security, backups and storage sections. */
  status: (section: VaultSection) => ReactNode;
  backupProblem: boolean;
  onChanged: () => void;
  onOpen: (clientId: number, sessionId: number | null) => void;
}

export function SettingsView(_props: SettingsViewProps) {
  return <div className="view settings-view" data-view="settings" />;
}
