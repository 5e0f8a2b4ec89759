// Commands of sessions and their attendees.
import { invoke } from "./bridge";

export const sessionsApi = {
  clientSessions: (contactId: number) => invoke("client_sessions", { contactId }),
  createSession: (contactId: number) => invoke<number>("create_session", { contactId }),
  session: (id: number) => invoke("session", { id }),
  updateSessionField: (id: number, field: string, value: string | null) =>
    invoke("update_session_field", { id, field, value }),
  setAttendee: (sessionId: number, contactId: number, on: boolean) =>
    invoke("set_attendee", { sessionId, contactId, on }),
  binSession: (id: number, restore: boolean = false) => invoke("bin_session", { id, restore }),
};

