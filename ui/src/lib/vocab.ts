// Vocabularies shared by several screens.

/** Field names with a text of their own (key "fieldNames." + name). */
export const FIELD_NAMES = [
  "title", "first_name", "last_name", "pronouns", "date_of_birth", "mobile", "other_phone",
  "address_1", "address_2", "city", "county", "postcode", "country", "gp_name", "gp_address",
  "medical_notes", "anything_else", "default_fee", "fee_currency", "starts_at",
  "duration_minutes", "attendance", "name", "relationship", "phone", "email",
] as const;

export const ATTENDANCE = [
  { value: "attended", key: "attendance.attended" },
  { value: "cancelled", key: "attendance.cancelled" },
  { value: "did_not_attend", key: "attendance.did_not_attend" },
] as const;

/** Contact channels in order; a channel has a text key or a fixed name. */
export const CHANNELS = [
  { value: "phone", key: "channels.phone" },
  { value: "sms", key: "channels.sms" },
  { value: "whatsapp", name: "WhatsApp" },
  { value: "facetime_imessage", name: "FaceTime / iMessage" },
] as const;
