// Commands of the client records, the field reference and the defaults for
// new records.
import { invoke } from "./bridge";
import type { FieldReferenceEntry, NewRecordDefaults } from "./types";

export const clientsApi = {
  clients: () => invoke("clients"),
  client: (id: number) => invoke("client", { id }),
  createClient: () => invoke<number>("create_client", { firstName: null, lastName: null }),
  discardBlankClient: (id: number) => invoke("discard_blank_client", { id }),
  updateClientField: (id: number, field: string, value: string | null) =>
    invoke("update_client_field", { id, field, value }),
  binClient: (id: number, restore: boolean = false) => invoke("bin_client", { id, restore }),
  addEmail: (contactId: number, email: string) => invoke("add_email", { contactId, email }),
  updateEmail: (id: number, email: string) => invoke("update_email", { id, email }),
  removeEmail: (id: number) => invoke("remove_email", { id }),
  makeEmailPrimary: (id: number) => invoke("make_email_primary", { id }),
  addEmergencyContact: (contactId: number) => invoke("add_emergency_contact", { contactId }),
  updateEmergencyContact: (id: number, field: string, value: string | null) =>
    invoke("update_emergency_contact", { id, field, value }),
  removeEmergencyContact: (id: number) => invoke("remove_emergency_contact", { id }),
  setChannel: (contactId: number, channel: string, on: boolean) => invoke("set_channel", { contactId, channel, on }),
  fieldReference: () => invoke<FieldReferenceEntry[]>("field_reference"),
  updateFieldReference: (field: string, part: string, value: string | null) =>
    invoke("update_field_reference", { field, part, value }),
  resetFieldReference: (field: string) => invoke("reset_field_reference", { field }),
  newRecordDefaults: () => invoke<NewRecordDefaults>("new_record_defaults"),
  setSessionMinutes: (minutes: number) => invoke("set_session_minutes", { minutes }),
  setDefaultFee: (fee: string) => invoke("set_default_fee", { fee }),
  setDefaultCurrency: (currency: string) => invoke("set_default_currency", { currency }),
};

