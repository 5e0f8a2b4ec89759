// Shapes of the backend's answers, as far as the page reads them.

/** The answer of `status`. */
export interface Status {
  unlocked: boolean;
  database_exists: boolean;
  recovery_key_confirmed: boolean;
  key_changed_at: number | null;
  auto_lock_minutes?: number | null;
  dev_build: boolean;
  backup: { error: string | null } & Record<string, unknown>;
}

/** The database overview answered by an unlock or a restore. The page counts
 * itself unlocked exactly when it holds one. */
export type Overview = Record<string, unknown>;

/** A backup as `backups` lists it. */
export interface Backup {
  name: string;
  taken_at: number;
  bytes: number | null;
  in_cloud_only: boolean;
}

/** The payload of the "locked" event. */
export type LockReason = "sleep" | "screen_locked" | "user_switched" | "idle" | null;

/** The answer of `app_info`. */
export interface AppInfo {
  version: string;
  build: string;
  commit: string;
  changed: boolean;
  dev_build: boolean;
  macos: string;
}

/** The answer of `system_locale`. */
export interface SystemLocale {
  languages: string[];
  locale: string;
  uses_24_hour: boolean;
}

/** One row of `field_reference`. */
export interface FieldReferenceEntry {
  field: string;
  group: string;
  label: string;
  hint: string | null;
  guidance: string | null;
  example: string | null;
  in_export: boolean;
  changed: boolean;
}

/** The answer of `new_record_defaults`. */
export interface NewRecordDefaults {
  session_minutes: number;
  default_fee: string | null;
  default_currency: string;
  currency_chosen: boolean;
}
