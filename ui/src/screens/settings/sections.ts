// The settings sections, in their groups and order (the arrow keys follow
// this order from top to bottom).
export const SETTINGS_GROUPS = [
  ["language", "sessions", "calendar", "labels", "fields"],
  ["retention", "executors", "history"],
  ["security", "backups", "storage"],
  ["import", "about"],
] as const;

export type SettingsSection = (typeof SETTINGS_GROUPS)[number][number];

/** The sections that the root screen draws from the unlocked session. */
export type VaultSection = "security" | "backups" | "storage";
