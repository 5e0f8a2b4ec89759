// The types the client record shares with its tabs.
import type { ClientField } from "../../backend/types";

/** What the record's Sessions tab lists. */
export type Listing = "all" | "sessions" | "notes";
export type RecordTab = "sessions" | "details" | "contact" | "health" | "history";

/** Saves one record field; answers when saved, fails with the backend's text. */
export type SaveField = (field: ClientField, value: string | null) => Promise<void>;
