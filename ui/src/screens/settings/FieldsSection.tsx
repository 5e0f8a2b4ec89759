// The record fields: each field's name, hint, guidance and example, whether
// it goes into an export, and a reset to the starting text.
import { useCallback, useState } from "react";

import { useFieldReference } from "../../state/fieldReference";
import { api } from "../../backend/api";
import type { FieldReferenceEntry } from "../../backend/types";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { SavedField } from "../../components/SavedField";
import { t } from "../../i18n/texts";

function matches(entry: FieldReferenceEntry, query: string): boolean {
  return [entry.label, entry.hint, entry.guidance, entry.example, entry.group].some(
    (text) => typeof text === "string" && text.toLowerCase().includes(query),
  );
}

export function FieldsSection() {
  const { refs, reload } = useFieldReference();
  const [query, setQuery] = useState("");
  const [onlyChanged, setOnlyChanged] = useState(false);
  const [resetting, setResetting] = useState<FieldReferenceEntry | null>(null);
  const closeReset = useCallback(() => setResetting(null), []);

  const needle = query.trim().toLowerCase();
  const shown = refs.filter(
    (entry) => (!onlyChanged || entry.changed || !entry.in_export) && (needle === "" || matches(entry, needle)),
  );
  const groups: { group: string; entries: FieldReferenceEntry[] }[] = [];
  for (const entry of shown) {
    const last = groups[groups.length - 1];
    if (last && last.group === entry.group) last.entries.push(entry);
    else groups.push({ group: entry.group, entries: [entry] });
  }

  const saveText = (field: string, part: string) => async (value: string | null) => {
    try {
      await api.updateFieldReference(field, part, value);
    } finally {
      reload();
    }
  };

  return (
    <div className="fields-section">
      <p className="muted">{t("settings.fields.intro")}</p>
      <div className="field-line fields-filter">
        <input
          type="search"
          aria-label={t("settings.fields.search")}
          placeholder={t("settings.fields.search")}
          value={query}
          onChange={(event) => setQuery(event.target.value)}
        />
        <label className="check">
          <input type="checkbox" checked={onlyChanged} onChange={(event) => setOnlyChanged(event.target.checked)} />
          {t("settings.fields.onlyChanged")}
        </label>
      </div>
      {shown.length === 0 && <p className="muted">{t("settings.fields.noMatch")}</p>}
      {groups.map((group, index) => (
        <section key={`${group.group}-${index}`} className="fields-group">
          <h2>{group.group}</h2>
          {group.entries.map((entry) => (
            <div key={entry.field} className="settings-card field-card" data-field={entry.field}>
              <div className="settings-card-body field-card-body">
                <SavedField label={t("settings.fields.name")} value={entry.label} onSave={saveText(entry.field, "label")} />
                <SavedField
                  label={t("settings.fields.hint")}
                  value={entry.hint}
                  placeholder={t("common.none")}
                  onSave={saveText(entry.field, "hint")}
                />
                <SavedField
                  label={t("settings.fields.guidance")}
                  value={entry.guidance}
                  type="textarea"
                  wide
                  rows={2}
                  placeholder={t("settings.fields.guidancePlaceholder")}
                  onSave={saveText(entry.field, "guidance")}
                />
                <SavedField
                  label={t("settings.fields.example")}
                  value={entry.example}
                  placeholder={t("common.none")}
                  onSave={saveText(entry.field, "example")}
                />
                <div className="field-line">
                  <label className="check">
                    <input
                      type="checkbox"
                      checked={entry.in_export}
                      onChange={(event) => void saveText(entry.field, "in_export")(event.target.checked ? "1" : "0").catch(() => undefined)}
                    />
                    {t("settings.fields.inExport")}
                  </label>
                  {entry.changed && (
                    <button type="button" className="link" onClick={() => setResetting(entry)}>
                      {t("settings.fields.reset")}
                    </button>
                  )}
                </div>
              </div>
            </div>
          ))}
        </section>
      ))}
      {resetting && (
        <ConfirmDialog
          title={t("settings.fields.resetTitle", { name: resetting.label })}
          confirmLabel={t("settings.fields.resetConfirm")}
          body={<p>{t("settings.fields.resetBody")}</p>}
          onConfirm={async () => {
            await api.resetFieldReference(resetting.field);
            setResetting(null);
            reload();
          }}
          onCancel={closeReset}
        />
      )}
    </div>
  );
}
