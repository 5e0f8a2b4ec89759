// The settings: the sections in four groups on one side, the chosen section
// on the other. The arrow keys move through the sections in order.
import { useEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { t } from "../../i18n/texts";
import { HistoryView } from "../history/HistoryView";
import { AboutSection } from "./AboutSection";
import { AutoLockSetting } from "./AutoLockSetting";
import { CalendarSettingsSection } from "./CalendarSettingsSection";
import { ExecutorSettings } from "./executors/ExecutorSettings";
import { FieldsSection } from "./FieldsSection";
import { LabelsSection } from "./LabelsSection";
import { LanguageSection } from "./LanguageSection";
import { BinPeriodSection, RetentionSection } from "./RetentionSection";
import { SampleDataSection } from "./SampleDataSection";
import { SETTINGS_GROUPS, type SettingsSection, type VaultSection } from "./sections";
import { SessionDefaultsSection } from "./SessionDefaultsSection";

export interface SettingsViewProps {
  section: SettingsSection;
  onSection: (section: SettingsSection) => void;
  /** Draws one of the security, backups and storage sections. */
  status: (section: VaultSection) => ReactNode;
  backupProblem: boolean;
  onChanged: () => void;
  onOpen: (clientId: number, sessionId: number | null) => void;
}

const ORDER: readonly SettingsSection[] = SETTINGS_GROUPS.flat();

// One outline path per section, drawn in the current text colour.
const ICON_PATHS: Record<SettingsSection, string> = {
  language: "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM3 12h18M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9c-2.5-2.6-3.8-5.6-3.8-9S9.5 5.6 12 3z",
  sessions: "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 7v5l3 2",
  calendar: "M4 6h16v14H4zM4 10h16M8 3v5M16 3v5",
  labels: "M3 12V4h8l10 10-8 7zM7.5 7.5h.01",
  fields: "M5 4h14v16H5zM8 9h8M8 13h8M8 17h5",
  retention: "M5 7h14l-1 13H6zM3 7h18M9 7V4h6v3",
  executors: "M16 11a4 4 0 1 0-8 0M4 21a8 8 0 0 1 16 0M12 3v4",
  history: "M4 12a8 8 0 1 0 2.3-5.7M4 4v4h4M12 8v4l3 2",
  security: "M12 3l8 3v6c0 4.5-3.4 8-8 9-4.6-1-8-4.5-8-9V6z",
  backups: "M4 14a4 4 0 0 1 2-7.5 6 6 0 0 1 11.5 1.5A3.5 3.5 0 0 1 18 15H6M12 11v9M9 17l3 3 3-3",
  storage: "M4 6c0-1.7 3.6-3 8-3s8 1.3 8 3-3.6 3-8 3-8-1.3-8-3zM4 6v12c0 1.7 3.6 3 8 3s8-1.3 8-3V6M4 12c0 1.7 3.6 3 8 3s8-1.3 8-3",
  import: "M12 3v12M7 10l5 5 5-5M4 19h16",
  about: "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 11v6M12 7.5h.01",
};

function SectionIcon({ section }: { section: SettingsSection }) {
  return (
    <svg width={16} height={16} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      <path d={ICON_PATHS[section]} />
    </svg>
  );
}

export function SettingsView({ section, onSection, status, backupProblem, onChanged, onOpen }: SettingsViewProps) {
  // The texts are read again when the language changes.
  useTranslation();
  const area = useRef<HTMLDivElement>(null);
  const buttons = useRef(new Map<SettingsSection, HTMLButtonElement>());

  useEffect(() => {
    area.current?.scrollTo?.({ top: 0 });
  }, [section]);

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    const at = ORDER.indexOf(section);
    const next = ORDER[Math.max(0, Math.min(ORDER.length - 1, at + (event.key === "ArrowDown" ? 1 : -1)))];
    onSection(next);
    buttons.current.get(next)?.focus();
  };

  return (
    <div className="view settings-view" data-view="settings">
      <nav className="settings-nav" aria-label={t("settings.nav.label")} onKeyDown={onKeyDown}>
        <h1 className="settings-title">{t("nav.settings")}</h1>
        {SETTINGS_GROUPS.map((group, index) => (
          <ul key={index} className="settings-nav-group">
            {group.map((item) => (
              <li key={item}>
                <button
                  type="button"
                  ref={(element) => {
                    if (element) buttons.current.set(item, element);
                    else buttons.current.delete(item);
                  }}
                  className="settings-nav-button"
                  aria-current={item === section ? "page" : undefined}
                  data-section={item}
                  onClick={() => onSection(item)}
                >
                  <SectionIcon section={item} />
                  <span>{t(`settings.nav.${item}`)}</span>
                  {item === "backups" && backupProblem && (
                    <span className="attention-mark" role="img" aria-label={t("settings.nav.attention")} title={t("settings.nav.attention")} />
                  )}
                </button>
              </li>
            ))}
          </ul>
        ))}
      </nav>
      <div className="settings-area scrolls" ref={area}>
        <h1 className="settings-heading">{t(`settings.nav.${section}`)}</h1>
        <div className="settings-section" data-section={section}>
          <Section section={section} status={status} onChanged={onChanged} onOpen={onOpen} />
        </div>
      </div>
    </div>
  );
}

function Section({
  section,
  status,
  onChanged,
  onOpen,
}: Pick<SettingsViewProps, "section" | "status" | "onChanged" | "onOpen">) {
  switch (section) {
    case "language":
      return <LanguageSection />;
    case "sessions":
      return <SessionDefaultsSection />;
    case "labels":
      return <LabelsSection onChanged={onChanged} />;
    case "fields":
      return <FieldsSection />;
    case "retention":
      return (
        <>
          <RetentionSection />
          <BinPeriodSection />
        </>
      );
    case "history":
      return <HistoryView onOpen={onOpen} />;
    case "security":
      return (
        <>
          <AutoLockSetting />
          {status("security")}
        </>
      );
    case "backups":
    case "storage":
      return <>{status(section)}</>;
    case "import":
      return <SampleDataSection onChanged={onChanged} />;
    case "about":
      return <AboutSection />;
    case "calendar":
      return <CalendarSettingsSection />;
    case "executors":
      return <ExecutorSettings />;
  }
}
