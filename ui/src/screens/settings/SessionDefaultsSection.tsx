// The defaults for new sessions and clients: session length, currency and
// usual fee.
import { useId, useState } from "react";
import { useTranslation } from "react-i18next";

import { api } from "../../backend/api";
import type { NewRecordDefaults } from "../../backend/types";
import { CurrencySelect } from "../../components/CurrencySelect";
import { SaveMark, useSaveState } from "../../components/SaveState";
import { SettingRow, SettingsCard } from "../../components/Settings";
import { t } from "../../i18n/texts";
import { formatMoney } from "../../lib/money";
import { CURRENCY_CHANGED_EVENT } from "../../state/currency";
import { blurOnEnter, typedNumber, unitCount } from "./numberField";
import { useSettingValue } from "./useSettingValue";

export function SessionDefaultsSection() {
  const { i18n } = useTranslation();
  const minutesId = useId();
  const currencyId = useId();
  const feeId = useId();
  const minutesSave = useSaveState();
  const currencySave = useSaveState();
  const feeSave = useSaveState();
  const [stored, setStored] = useState<NewRecordDefaults | null>(null);
  const [minutes, setMinutes] = useState("");
  const [currency, setCurrency] = useState("GBP");
  const [fee, setFee] = useState("");
  // A failed read leaves the fields as they are.
  const load = useSettingValue(() => api.newRecordDefaults(), (answer) => {
    setStored(answer);
    setMinutes(String(answer.session_minutes));
    setCurrency(answer.default_currency);
    setFee(answer.default_fee ?? "");
  });

  const leaveMinutes = () => {
    if (!stored) return;
    const typed = typedNumber(minutes);
    if (typed === stored.session_minutes) return;
    void minutesSave.run(async () => {
      try {
        await api.setSessionMinutes(typed);
      } finally {
        await load();
      }
    });
  };

  const chooseCurrency = (code: string) => {
    setCurrency(code);
    void currencySave.run(async () => {
      try {
        await api.setDefaultCurrency(code);
        window.dispatchEvent(new Event(CURRENCY_CHANGED_EVENT));
      } finally {
        await load();
      }
    });
  };

  const leaveFee = () => {
    if (!stored) return;
    if (fee.trim() === (stored.default_fee ?? "")) return;
    void feeSave.run(async () => {
      try {
        await api.setDefaultFee(fee);
      } finally {
        await load();
      }
    });
  };

  const shownFee = formatMoney(fee, currency);
  const hint = shownFee !== "" && shownFee !== fee.trim() ? t("settings.defaults.feeShownAs", { fee: shownFee }) : "";

  return (
    <SettingsCard title={t("settings.defaults.title")}>
      <SettingRow label={t("settings.defaults.minutesBefore")} htmlFor={minutesId} help={t("settings.defaults.minutesHelp")}>
        <div className="field-line">
          <input
            id={minutesId}
            type="number"
            min={10}
            max={240}
            className="number-input"
            disabled={!stored}
            value={minutes}
            onChange={(event) => setMinutes(event.target.value)}
            onBlur={leaveMinutes}
            onKeyDown={blurOnEnter}
          />
          <span>{t("settings.defaults.minutesAfter", { count: unitCount(minutes) })}</span>
          <SaveMark state={minutesSave.state} error={minutesSave.error} />
        </div>
      </SettingRow>
      <SettingRow label={t("settings.defaults.currency")} htmlFor={currencyId} help={t("settings.defaults.currencyHelp")}>
        <div className="field-line">
          <CurrencySelect id={currencyId} value={currency} language={i18n.language} disabled={!stored} onChange={chooseCurrency} />
          <SaveMark state={currencySave.state} error={currencySave.error} />
        </div>
      </SettingRow>
      <SettingRow label={t("settings.defaults.fee")} htmlFor={feeId} help={t("settings.defaults.feeHelp")}>
        <div className="field-line">
          <input
            id={feeId}
            type="text"
            inputMode="decimal"
            className="fee-input"
            placeholder={t("common.none")}
            disabled={!stored}
            value={fee}
            onChange={(event) => setFee(event.target.value)}
            onBlur={leaveFee}
            onKeyDown={blurOnEnter}
          />
          <span className="field-hint" aria-live="polite">
            {hint}
          </span>
          <SaveMark state={feeSave.state} error={feeSave.error} />
        </div>
      </SettingRow>
    </SettingsCard>
  );
}
