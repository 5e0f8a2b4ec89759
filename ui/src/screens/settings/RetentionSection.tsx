// The retention period of the review and the bin period.
import { useEffect, useId, useState } from "react";

import { useFieldReference } from "../../state/fieldReference";
import { api } from "../../backend/api";
import { SaveMark, useSaveState } from "../../components/SaveState";
import { SettingRow, SettingsCard } from "../../components/Settings";
import { t } from "../../i18n/texts";
import { blurOnEnter, typedNumber, unitCount } from "./numberField";
import { useSettingValue } from "./useSettingValue";

export function RetentionSection() {
  const yearsId = useId();
  const save = useSaveState();
  const [stored, setStored] = useState<number | null>(null);
  const [years, setYears] = useState("");
  const [months, setMonths] = useState("");
  // A failed read leaves the fields as they are.
  const load = useSettingValue(() => api.retentionMonths(), (answer) => {
    setStored(answer);
    setYears(String(Math.floor(answer / 12)));
    setMonths(String(answer % 12));
  });

  const part = (text: string) => (text.trim() === "" ? 0 : typedNumber(text));

  const leave = () => {
    if (stored === null) return;
    const total = part(years) * 12 + part(months);
    if (total === stored) return;
    void save.run(async () => {
      try {
        await api.setRetentionMonths(total);
      } finally {
        await load();
      }
    });
  };

  return (
    <SettingsCard title={t("settings.retention.title")}>
      <SettingRow label={t("settings.retention.before")} htmlFor={yearsId} help={t("settings.retention.help")} stack>
        <div className="field-line">
          <input
            id={yearsId}
            type="number"
            min={0}
            max={30}
            className="number-input"
            aria-label={t("settings.retention.years")}
            disabled={stored === null}
            value={years}
            onChange={(event) => setYears(event.target.value)}
            onBlur={leave}
            onKeyDown={blurOnEnter}
          />
          <span>{t("settings.retention.middle", { count: unitCount(years) })}</span>
          <input
            type="number"
            min={0}
            max={11}
            className="number-input"
            aria-label={t("settings.retention.months")}
            disabled={stored === null}
            value={months}
            onChange={(event) => setMonths(event.target.value)}
            onBlur={leave}
            onKeyDown={blurOnEnter}
          />
          <span>{t("settings.retention.after", { count: unitCount(months) })}</span>
          <SaveMark state={save.state} error={save.error} />
        </div>
      </SettingRow>
    </SettingsCard>
  );
}

export function BinPeriodSection() {
  const id = useId();
  const save = useSaveState();
  const { binDays, reload } = useFieldReference();
  const [text, setText] = useState(String(binDays));

  // A new stored period replaces the text; a refused one leaves the typed
  // text in place.
  useEffect(() => setText(String(binDays)), [binDays]);

  const leave = () => {
    const days = typedNumber(text);
    if (days === binDays) return;
    void save.run(async () => {
      try {
        await api.setBinDays(days);
      } finally {
        reload();
      }
    });
  };

  return (
    <SettingsCard title={t("nav.bin")}>
      <SettingRow label={t("settings.bin.before")} htmlFor={id} help={t("settings.bin.help")}>
        <div className="field-line">
          <input
            id={id}
            type="number"
            min={7}
            max={365}
            className="number-input"
            value={text}
            onChange={(event) => setText(event.target.value)}
            onBlur={leave}
            onKeyDown={blurOnEnter}
          />
          <span>{t("settings.bin.after", { count: unitCount(text) })}</span>
          <SaveMark state={save.state} error={save.error} />
        </div>
      </SettingRow>
    </SettingsCard>
  );
}
