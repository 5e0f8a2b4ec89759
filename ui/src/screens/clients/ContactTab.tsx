// The record's Contact tab: the e-mail addresses with their main one, the
// phones, the channels the client is happy to be reached by, the address
// and the emergency contacts. Every action of the tab (not the field saves)
// runs through `act`: clear the error line, run, reload the record and the
// list; a failure shows under the e-mail block.
import { useState } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import type { ClientDetails } from "../../backend/types";
import { useFieldReference } from "../../state/fieldReference";
import { Alert } from "../../components/Alert";
import { SavedField } from "../../components/SavedField";
import { t } from "../../i18n/texts";
import { channelText, fieldNameText } from "../../lib/naming";
import { CHANNELS } from "../../lib/vocab";
import type { SaveField } from "./recordTypes";
import { ClientFieldInput } from "./DetailsTab";

export interface ContactTabProps {
  client: ClientDetails;
  reload: () => Promise<unknown>;
  saveField: SaveField;
  onListChanged: () => void;
}

export function ContactTab({ client, reload, saveField, onListChanged }: ContactTabProps) {
  const { fieldProps, fieldName } = useFieldReference();
  const [error, setError] = useState<string | null>(null);
  const [newEmail, setNewEmail] = useState("");
  const common = { client, saveField };
  const emailReference = fieldProps("contact_emails.email", fieldNameText("email"));

  const act = async (action: () => Promise<unknown>) => {
    setError(null);
    try {
      await action();
    } catch (failure) {
      setError(failureText(failure));
      return;
    }
    await reload();
    onListChanged();
  };

  const addEmail = () => {
    const typed = newEmail;
    if (typed.trim() === "") return;
    setNewEmail("");
    void act(() => api.addEmail(client.id, typed));
  };

  const emergencyField = (name: "name" | "relationship" | "phone") =>
    fieldProps(`emergency_contacts.${name}`, fieldNameText(name));

  return (
    <div className="record-fields contact-tab">
      <section className="wide email-block">
        {client.emails.map((email) => (
          <div key={email.id} className="email-row">
            <SavedField
              {...emailReference}
              label={t(email.is_primary ? "contact.mainEmail" : "contact.otherEmail")}
              type="email"
              value={email.email}
              // An emptied field sends the empty text, which the backend refuses.
              onSave={(value) => api.updateEmail(email.id, value ?? "")}
            />
            <div className="email-actions">
              {!email.is_primary && (
                <button type="button" className="link" onClick={() => void act(() => api.makeEmailPrimary(email.id))}>
                  {t("contact.makeMain")}
                </button>
              )}
              <button type="button" className="link" onClick={() => void act(() => api.removeEmail(email.id))}>
                {t("common.remove")}
              </button>
            </div>
          </div>
        ))}
        <form
          className="email-add"
          // The backend judges the address, so its refusal is what shows.
          noValidate
          onSubmit={(event) => {
            event.preventDefault();
            addEmail();
          }}
        >
          <input
            type="email"
            value={newEmail}
            placeholder={t("contact.addEmail")}
            aria-label={t("contact.addEmail")}
            onChange={(event) => setNewEmail(event.target.value)}
          />
          <button type="submit" disabled={newEmail.trim() === ""}>
            {t("common.add")}
          </button>
        </form>
        <Alert text={error} />
      </section>
      <ClientFieldInput {...common} field="mobile" type="tel" />
      <ClientFieldInput {...common} field="other_phone" type="tel" />
      <fieldset className="wide channels">
        <legend>{fieldName("contact_channels", "channel")}</legend>
        {CHANNELS.map((channel) => (
          <label key={channel.value} className="check">
            <input
              type="checkbox"
              checked={client.channels.includes(channel.value)}
              onChange={(event) => {
                const on = event.target.checked;
                void act(() => api.setChannel(client.id, channel.value, on));
              }}
            />
            {channelText(channel.value)}
          </label>
        ))}
      </fieldset>
      <h2 className="wide">{t("contact.address")}</h2>
      <ClientFieldInput {...common} field="address_1" />
      <ClientFieldInput {...common} field="address_2" />
      <ClientFieldInput {...common} field="city" />
      <ClientFieldInput {...common} field="county" />
      <ClientFieldInput {...common} field="postcode" />
      <ClientFieldInput {...common} field="country" />
      <h2 className="wide">{t("contact.emergency")}</h2>
      {client.emergency_contacts.map((person) => (
        <div key={person.id} className="wide emergency-row">
          <SavedField
            {...emergencyField("name")}
            value={person.name}
            onSave={(value) => api.updateEmergencyContact(person.id, "name", value)}
          />
          <SavedField
            {...emergencyField("relationship")}
            value={person.relationship}
            placeholder={t("contact.relationshipPlaceholder")}
            onSave={(value) => api.updateEmergencyContact(person.id, "relationship", value)}
          />
          <SavedField
            {...emergencyField("phone")}
            type="tel"
            value={person.phone}
            onSave={(value) => api.updateEmergencyContact(person.id, "phone", value)}
          />
          <button type="button" className="link" onClick={() => void act(() => api.removeEmergencyContact(person.id))}>
            {t("common.remove")}
          </button>
        </div>
      ))}
      <div className="wide">
        <button type="button" onClick={() => void act(() => api.addEmergencyContact(client.id))}>
          {t(client.emergency_contacts.length > 0 ? "contact.addAnotherEmergency" : "contact.addEmergency")}
        </button>
      </div>
    </div>
  );
}
