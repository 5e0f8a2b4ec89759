// Loading and removing the made-up sample clients.
import { useCallback, useState } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { SettingRow, SettingsCard } from "../../components/Settings";
import { t } from "../../i18n/texts";
import { useSettingValue } from "./useSettingValue";

interface SampleCounts {
  clients: number;
  sessions: number;
}

function countsText(key: string, counts: SampleCounts): string {
  return t(key, {
    clients: t("clients.count", { count: counts.clients }),
    sessions: t("clients.sessions", { count: counts.sessions }),
  });
}

export function SampleDataSection({ onChanged }: { onChanged: () => void }) {
  const [count, setCount] = useState<number | null>(null);
  const [result, setResult] = useState<{ text: string; failed: boolean } | null>(null);
  const [loading, setLoading] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const closeConfirm = useCallback(() => setConfirming(false), []);
  // A failed read counts as no sample clients.
  const load = useSettingValue(() => api.sampleStatus(), setCount, () => 0);

  const loadSample = async () => {
    setLoading(true);
    setResult(null);
    try {
      const counts = (await api.loadSampleData()) as SampleCounts;
      setResult({ text: countsText("settings.sample.added", counts), failed: false });
      onChanged();
    } catch (failure) {
      setResult({ text: failureText(failure), failed: true });
    } finally {
      setLoading(false);
      await load();
    }
  };

  const label =
    count !== null && count > 0 ? t("settings.sample.loaded", { count }) : t("settings.sample.label");
  return (
    <SettingsCard title={t("settings.sample.title")}>
      <SettingRow
        label={label}
        help={
          <>
            <span>{t("settings.sample.intro")}</span>
            {result && (
              <span className={result.failed ? "alert sample-result" : "sample-result"} role={result.failed ? "alert" : "status"}>
                {result.text}
              </span>
            )}
          </>
        }
      >
        {count === 0 && (
          <button type="button" className="primary" disabled={loading} onClick={() => void loadSample()}>
            {t(loading ? "common.loading" : "clients.loadSample")}
          </button>
        )}
        {count !== null && count > 0 && (
          <button type="button" className="danger" onClick={() => setConfirming(true)}>
            {t("settings.sample.remove")}
          </button>
        )}
      </SettingRow>
      {confirming && (
        <ConfirmDialog
          danger
          title={t("settings.sample.confirmTitle")}
          confirmLabel={t("settings.sample.remove")}
          busyLabel={t("settings.sample.removing")}
          body={
            <>
              <p>{t("settings.sample.confirmBody1")}</p>
              <p>{t("settings.sample.confirmBody2")}</p>
            </>
          }
          onConfirm={async () => {
            const counts = (await api.removeSampleData()) as SampleCounts;
            setConfirming(false);
            setResult({ text: countsText("settings.sample.removed", counts), failed: false });
            onChanged();
            await load();
          }}
          onCancel={closeConfirm}
        />
      )}
    </SettingsCard>
  );
}
