// Everything the page shows only while unlocked: the application shell with
// every view, the editor and the settings. The root screen evaluates this
// part of the script when it is first needed (see loadUnlockedScreens), so
// the lock screen paints without it.
import { AppShell, type VaultSection } from "./AppShell";
import { UnlockedSessionProvider, useUnlockedSession, type UnlockedSession } from "../state/session";
import { VaultSettings } from "../screens/settings/VaultSettings";

export interface UnlockedShellProps {
  session: UnlockedSession;
  backupProblem: boolean;
  devBuild: boolean;
  onLock: () => void;
  onOpenSettings: () => void;
}

/** The application shell inside the unlocked session. */
export function UnlockedShell({ session, backupProblem, devBuild, onLock, onOpenSettings }: UnlockedShellProps) {
  return (
    <UnlockedSessionProvider value={session}>
      <AppShell
        settings={vaultSection}
        backupProblem={backupProblem}
        devBuild={devBuild}
        onLock={onLock}
        onOpenSettings={onOpenSettings}
      />
    </UnlockedSessionProvider>
  );
}

/** The security, backups and storage sections of the settings, drawn from
 * the unlocked session. */
function vaultSection(section: VaultSection) {
  return <VaultPart part={section} />;
}

function VaultPart({ part }: { part: VaultSection }) {
  const session = useUnlockedSession();
  return (
    <VaultSettings
      part={part}
      status={session.status}
      overview={session.overview}
      onRefresh={session.refreshStatus}
      onRestored={session.onRestored}
      onShowKey={session.showRecoveryKey}
    />
  );
}
