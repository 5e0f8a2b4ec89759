// Commands of the vault: unlocking and the recovery key.
import { invoke } from "./bridge";
import type { Overview } from "./types";

export const vaultDirect = {
  unlock: () => invoke<Overview>("unlock"),
  unlockWithRecoveryKey: (recoveryKey: string) => invoke<Overview>("unlock_with_recovery_key", { recoveryKey }),
  recoveryKey: () => invoke<string>("recovery_key"),
  confirmRecoveryKey: (lastGroup: string) => invoke<null>("confirm_recovery_key", { lastGroup }),
};
