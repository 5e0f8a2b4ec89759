// The record's Details and Health & background tabs: record fields that
// save themselves when left, each labelled from the field reference.
import { useTranslation } from "react-i18next";

import { failureText } from "../../backend/bridge";
import type { ClientDetails, ClientField } from "../../backend/types";
import { useFieldReference } from "../../state/fieldReference";
import { CurrencySelect } from "../../components/CurrencySelect";
import { SavedField, type SavedFieldProps } from "../../components/SavedField";
import { useToast } from "../../components/Toast";
import { t } from "../../i18n/texts";
import { formatDate } from "../../i18n/format";
import { formatMoney } from "../../lib/money";
import { useDefaultCurrency } from "../../state/currency";
import { fieldNameText } from "../../lib/naming";
import type { SaveField } from "./recordTypes";

const SOURCES = ["web_form", "migration", "retention", "restore", "system", "sample"];

interface FieldsTabProps {
  client: ClientDetails;
  saveField: SaveField;
}

/** A SavedField for one client field, labelled from the field reference. */
export function ClientFieldInput({
  client,
  saveField,
  field,
  ...rest
}: FieldsTabProps & { field: ClientField } & Partial<Omit<SavedFieldProps, "value" | "onSave">>) {
  const { fieldProps } = useFieldReference();
  const reference = fieldProps(`contacts.${field}`, fieldNameText(field));
  return (
    <SavedField
      {...reference}
      {...rest}
      value={client.fields[field]}
      onSave={(value) => saveField(field, value)}
    />
  );
}

/** The hint of the fee: "Shown as …" when the stored fee displays
 * differently from how it was typed, then the reference's own hint. */
export function feeHint(fee: string | null, currency: string, referenceHint: string | undefined): string | undefined {
  const typed = (fee ?? "").trim();
  const shown = formatMoney(fee ?? "", currency);
  const parts = [shown !== "" && shown !== typed ? t("record.feeShownAs", { fee: shown }) : null, referenceHint ?? null];
  const hint = parts.filter((part): part is string => part !== null && part !== "").join(" ");
  return hint === "" ? undefined : hint;
}

export function DetailsTab({ client, saveField, focusFirstName }: FieldsTabProps & { focusFirstName: boolean }) {
  const { i18n } = useTranslation();
  const { fieldProps } = useFieldReference();
  const defaultCurrency = useDefaultCurrency();
  const toast = useToast();
  const currency = client.fields.fee_currency ?? defaultCurrency;
  const feeReference = fieldProps("contacts.default_fee", fieldNameText("default_fee"));
  const common = { client, saveField };
  const source = SOURCES.includes(client.source) ? t(`record.source.${client.source}`) : null;

  return (
    <div className="record-fields">
      <ClientFieldInput {...common} field="title" placeholder={t("record.placeholder.title")} />
      <ClientFieldInput {...common} field="pronouns" />
      <ClientFieldInput {...common} field="first_name" autoFocus={focusFirstName} />
      <ClientFieldInput {...common} field="last_name" />
      <ClientFieldInput {...common} field="date_of_birth" type="date" />
      <SavedField
        {...feeReference}
        hint={feeHint(client.fields.default_fee, currency, feeReference.hint)}
        value={client.fields.default_fee}
        placeholder={t("record.placeholder.fee")}
        inputMode="decimal"
        onSave={(value) => saveField("default_fee", value)}
        addon={
          <CurrencySelect
            value={currency}
            language={i18n.language}
            aria-label={fieldNameText("fee_currency")}
            onChange={(code) => {
              saveField("fee_currency", code).catch((failure) => toast({ message: failureText(failure) }));
            }}
          />
        }
      />
      <p className="muted record-added wide">
        {t("record.added", { date: formatDate(client.created_at, "long") })}
        {source ? ` · ${source}` : ""}
      </p>
    </div>
  );
}

export function HealthTab({ client, saveField }: FieldsTabProps) {
  const common = { client, saveField };
  return (
    <div className="record-fields">
      <ClientFieldInput {...common} field="gp_name" />
      <ClientFieldInput {...common} field="gp_address" />
      <ClientFieldInput {...common} field="medical_notes" type="textarea" wide />
      <ClientFieldInput {...common} field="anything_else" type="textarea" wide />
      {client.consents.length > 0 && (
        <section className="wide record-agreements">
          <h2>{t("record.agreements")}</h2>
          <ul>
            {client.consents.map((consent, index) => (
              <li key={index}>
                {t(consent.document === "contract" ? "record.contract" : "record.privacy")}
                {consent.version_date ? ` (${consent.version_date})` : ""}
                {" · "}
                {t("record.agreedOn", { date: formatDate(consent.agreed_at, "numeric") })}
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
