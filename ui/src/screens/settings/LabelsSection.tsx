// The labels of clients and the session types: rename, colour, uses,
// delete, and a new one of each kind.
import { useCallback, useEffect, useState, type FormEvent } from "react";

import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import { Alert } from "../../components/Alert";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { LABEL_COLOURS, type LabelColour } from "../../backend/types";
import { LabelChip } from "../../components/LabelChip";
import { SaveMark, useSaveState } from "../../components/SaveState";
import { TipButton } from "../../components/TipButton";
import { t } from "../../i18n/texts";
import { useLabelUses, type LabelUse } from "./useLabelUses";


const KINDS = [
  { kind: "contact", title: "settings.labels.clientTitle", blurb: "settings.labels.clientBlurb", placeholder: "settings.labels.newClient" },
  { kind: "session", title: "settings.labels.sessionTitle", blurb: "settings.labels.sessionBlurb", placeholder: "settings.labels.newSession" },
] as const;

function TrashIcon() {
  return (
    <svg width={16} height={16} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      <path d="M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3" />
    </svg>
  );
}

export function LabelsSection({ onChanged }: { onChanged: () => void }) {
  const { labels, error, reload } = useLabelUses();
  const [deleting, setDeleting] = useState<LabelUse | null>(null);
  const closeDelete = useCallback(() => setDeleting(null), []);

  const changed = async () => {
    await reload();
    onChanged();
  };

  const deleteBody = (label: LabelUse) =>
    t(label.applies_to === "contact" ? "settings.labels.deleteBodyClients" : "settings.labels.deleteBodySessions", {
      count: label.uses,
    });

  return (
    <div className="labels-section">
      <Alert text={error} />
      {KINDS.map(({ kind, title, blurb, placeholder }) => {
        const mine = labels?.filter((label) => label.applies_to === kind) ?? [];
        return (
          <section key={kind} className="settings-card labels-part" aria-label={t(title)}>
            <div className="settings-card-head">
              <h2>{t(title)}</h2>
            </div>
            <div className="settings-card-body">
              <p className="muted">{t(blurb)}</p>
              {labels !== null && mine.length === 0 && <p className="muted">{t("settings.labels.none")}</p>}
              <ul className="label-rows">
                {mine.map((label) => (
                  <LabelRow key={label.id} label={label} onChanged={changed} onDelete={() => setDeleting(label)} />
                ))}
              </ul>
              <NewLabelForm kind={kind} placeholder={t(placeholder)} onCreated={changed} />
            </div>
          </section>
        );
      })}
      {deleting && (
        <ConfirmDialog
          danger
          title={t("settings.labels.deleteTitle", { name: deleting.name })}
          confirmLabel={t("settings.labels.deleteConfirm")}
          body={<p>{deleteBody(deleting)}</p>}
          onConfirm={async () => {
            await api.deleteLabel(deleting.id);
            setDeleting(null);
            await changed();
          }}
          onCancel={closeDelete}
        />
      )}
    </div>
  );
}

function LabelRow({ label, onChanged, onDelete }: { label: LabelUse; onChanged: () => Promise<void>; onDelete: () => void }) {
  const save = useSaveState();
  const [name, setName] = useState(label.name);
  useEffect(() => setName(label.name), [label.name]);

  const leave = () => {
    if (name.trim() === label.name) return;
    void save.run(async () => {
      try {
        await api.renameLabel(label.id, name);
      } catch (failure) {
        setName(label.name);
        throw failure;
      }
      await onChanged();
    });
  };

  const recolour = (colour: LabelColour) => {
    void save.run(async () => {
      await api.recolourLabel(label.id, colour);
      await onChanged();
    });
  };

  const chosen = label.colour ?? "slate";
  return (
    <li className="label-row">
      <LabelChip label={label} />
      <input
        type="text"
        className="label-name"
        aria-label={t("settings.labels.nameOf", { name: label.name })}
        value={name}
        onChange={(event) => setName(event.target.value)}
        onBlur={leave}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            event.currentTarget.blur();
          } else if (event.key === "Escape") {
            setName(label.name);
          }
        }}
      />
      <div className="swatches" role="radiogroup" aria-label={t("settings.labels.colourOf", { name: label.name })}>
        {LABEL_COLOURS.map((colour) => (
          <button
            key={colour}
            type="button"
            role="radio"
            aria-checked={chosen === colour}
            aria-label={t(`settings.labels.colours.${colour}`)}
            title={t(`settings.labels.colours.${colour}`)}
            className={`swatch label-${colour}`}
            onClick={() => recolour(colour)}
          />
        ))}
      </div>
      <span className="muted label-uses">
        {t(label.applies_to === "contact" ? "clients.count" : "clients.sessions", { count: label.uses })}
      </span>
      <SaveMark state={save.state} error={save.error} />
      <TipButton label={t("settings.labels.deleteNamed", { name: label.name })} className="icon-button" onClick={onDelete}>
        <TrashIcon />
      </TipButton>
    </li>
  );
}

function NewLabelForm({ kind, placeholder, onCreated }: { kind: string; placeholder: string; onCreated: () => Promise<void> }) {
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (text.trim() === "") return;
    setError(null);
    try {
      await api.createLabel(text, kind);
      setText("");
      await onCreated();
    } catch (failure) {
      setError(failureText(failure));
    }
  };

  return (
    <form className="new-label field-line" onSubmit={(event) => void submit(event)}>
      <input type="text" placeholder={placeholder} aria-label={placeholder} value={text} onChange={(event) => setText(event.target.value)} />
      <button type="submit" disabled={text.trim() === ""}>
        {t("common.add")}
      </button>
      {error && (
        <span className="save-mark bad" role="alert">
          {error}
        </span>
      )}
    </form>
  );
}
