// The currency drop-down: the suggested currencies, then every other one.
import { t } from "../i18n/texts";
import { currencyChoices } from "../lib/money";

export function CurrencySelect(props: {
  value: string;
  language: string;
  extra?: string | null;
  onChange: (code: string) => void;
  id?: string;
  disabled?: boolean;
  "aria-label"?: string;
}) {
  const choices = currencyChoices(props.language, props.value, props.extra);
  return (
    <select
      id={props.id}
      value={props.value}
      disabled={props.disabled}
      aria-label={props["aria-label"]}
      onChange={(event) => props.onChange(event.target.value)}
    >
      <optgroup label={t("currency.common")}>
        {choices.common.map((c) => (
          <option key={c.code} value={c.code}>{c.label}</option>
        ))}
      </optgroup>
      <optgroup label={t("currency.all")}>
        {choices.all.map((c) => (
          <option key={c.code} value={c.code}>{c.label}</option>
        ))}
      </optgroup>
    </select>
  );
}

