// The auto-lock card at the top of the security section.
import { useId, useState } from "react";

import { api } from "../../backend/api";
import { SaveMark, useSaveState } from "../../components/SaveState";
import { SettingRow, SettingsCard } from "../../components/Settings";
import { t } from "../../i18n/texts";
import { blurOnEnter, typedNumber, unitCount } from "./numberField";
import { useSettingValue } from "./useSettingValue";

export function AutoLockSetting() {
  const id = useId();
  const save = useSaveState();
  const [loaded, setLoaded] = useState<number | null>(null);
  const [text, setText] = useState("");
  // A failed read leaves the field as it is.
  const load = useSettingValue(() => api.autoLockMinutes(), (minutes) => {
    if (typeof minutes !== "number") return;
    setLoaded(minutes);
    setText(String(minutes));
  });

  const leave = () => {
    const minutes = typedNumber(text);
    if (minutes === loaded) return;
    void save.run(async () => {
      try {
        await api.setAutoLockMinutes(minutes);
      } finally {
        await load();
      }
    });
  };

  return (
    <SettingsCard title={t("settings.autoLock.title")}>
      <SettingRow label={t("settings.autoLock.before")} htmlFor={id} help={t("settings.autoLock.help")}>
        <div className="field-line">
          <input
            id={id}
            type="number"
            min={1}
            max={60}
            className="number-input"
            disabled={loaded === null}
            value={text}
            onChange={(event) => setText(event.target.value)}
            onBlur={leave}
            onKeyDown={blurOnEnter}
          />
          <span>{t("settings.autoLock.after", { count: unitCount(text) })}</span>
          <SaveMark state={save.state} error={save.error} />
        </div>
      </SettingRow>
    </SettingsCard>
  );
}
