// The application shell: the sidebar of views beside the current view. It
// owns the choice of view, the search shortcut, the lock and feedback
// buttons, the hand-over of open requests between views and the counters by
// which views tell each other that records changed.
import { useCallback, useEffect, useState, type ReactNode } from "react";

import {
  BinIcon,
  ClientsIcon,
  LockIcon,
  PlusIcon,
  ReviewIcon,
  SearchIcon,
  SettingsIcon,
  TodayIcon,
} from "../components/icons";
import { ToastProvider } from "../components/Toast";
import { TipButton } from "../components/TipButton";
import { t } from "../i18n/texts";
import { isShortcut, SHORTCUTS } from "../lib/shortcuts";
import { BinView } from "../screens/bin/BinView";
import { ReviewView } from "../screens/bin/ReviewView";
import { ClientsView, type OpenRequest } from "../screens/clients/ClientsView";
import { SearchView } from "../screens/search/SearchView";
import type { SettingsSection, VaultSection } from "../screens/settings/sections";
import { SettingsView } from "../screens/settings/SettingsView";
import { TodayView } from "../screens/today/TodayView";
import { FeedbackButton } from "./FeedbackButton";
import { FieldReferenceProvider } from "../state/fieldReference";

export type { VaultSection };

/** The views, in the sidebar's order. */
export const VIEWS = ["today", "clients", "search", "review", "settings", "bin"] as const;
export type View = (typeof VIEWS)[number];

const VIEW_ICONS: Record<View, () => ReactNode> = {
  today: () => <TodayIcon />,
  clients: () => <ClientsIcon />,
  search: () => <SearchIcon />,
  review: () => <ReviewIcon />,
  settings: () => <SettingsIcon />,
  bin: () => <BinIcon />,
};

export interface AppShellProps {
  /** Draws one of the vault sections of the settings. */
  settings: (section: VaultSection) => ReactNode;
  /** The status's backup error is set. */
  backupProblem: boolean;
  devBuild: boolean;
  onLock: () => void;
  /** Refreshes the status and the overview, for when the settings open. */
  onOpenSettings: () => void;
}

export function AppShell(props: AppShellProps) {
  return (
    <FieldReferenceProvider>
      <ToastProvider>
        <Shell {...props} />
      </ToastProvider>
    </FieldReferenceProvider>
  );
}

function Shell({ settings, backupProblem, devBuild, onLock, onOpenSettings }: AppShellProps) {
  const [view, setView] = useState<View>("today");
  const [openRequest, setOpenRequest] = useState<OpenRequest | null>(null);
  const [section, setSection] = useState<SettingsSection>("language");
  const [changed, setChanged] = useState(0);
  const [newClient, setNewClient] = useState(0);

  const choose = useCallback(
    (next: View) => {
      setView(next);
      if (next === "settings") onOpenSettings();
    },
    [onOpenSettings],
  );

  // Ctrl+K anywhere in the window opens the search, taken before any field
  // or editor sees it.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isShortcut(event, SHORTCUTS.search)) return;
      event.preventDefault();
      choose("search");
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, [choose]);

  const open = (clientId: number, sessionId: number | null) => {
    setOpenRequest((was) => ({ clientId, sessionId, sequence: (was?.sequence ?? 0) + 1 }));
    setView("clients");
  };
  const grow = () => setChanged((count) => count + 1);
  const openSection = (next: SettingsSection) => {
    setSection(next);
    choose("settings");
  };

  const viewButton = (name: View) => (
    <button
      type="button"
      className="nav-button"
      data-nav={name}
      aria-current={view === name ? "page" : undefined}
      title={name === "search" ? t("nav.searchShortcut") : undefined}
      onClick={() => choose(name)}
    >
      {VIEW_ICONS[name]()}
      <span>{t(`nav.${name}`)}</span>
    </button>
  );

  return (
    <div className="app-shell">
      <nav className="sidebar" aria-label={t("nav.sections")}>
        <div className="brand-row">
          <span className="brand">Orrimel</span>
          <TipButton label={t("nav.lock")} className="icon-button" onClick={onLock}>
            <LockIcon />
          </TipButton>
        </div>
        <div className="nav-group">
          {viewButton("today")}
          <div className="nav-row">
            {viewButton("clients")}
            <TipButton
              label={t("nav.newClient")}
              shortcut={SHORTCUTS.newClient}
              className="icon-button nav-add"
              onClick={() => {
                setView("clients");
                setNewClient((count) => count + 1);
              }}
            >
              <PlusIcon size={16} />
            </TipButton>
          </div>
          {viewButton("search")}
          {viewButton("review")}
        </div>
        <div className="sidebar-foot">
          {devBuild && <span className="dev-tag">{t("nav.devBuild")}</span>}
          <div className="nav-group">
            <FeedbackButton />
            {viewButton("settings")}
            {viewButton("bin")}
          </div>
        </div>
      </nav>
      <main className="content">
        <ClientsView current={view === "clients"} openRequest={openRequest} changed={changed} newClient={newClient} />
        {view === "today" && (
          <TodayView
            onOpenCalendarSettings={() => openSection("calendar")}
            onOpen={(clientId, sessionId, didChange) => {
              if (didChange) grow();
              open(clientId, sessionId);
            }}
          />
        )}
        {view === "search" && <SearchView onOpen={open} />}
        {view === "review" && (
          <ReviewView onOpen={(clientId) => open(clientId, null)} onOpenRetentionSettings={() => openSection("retention")} onChanged={grow} />
        )}
        {view === "settings" && (
          <SettingsView
            section={section}
            onSection={setSection}
            status={settings}
            backupProblem={backupProblem}
            onChanged={grow}
            onOpen={open}
          />
        )}
        {view === "bin" && <BinView onChanged={grow} />}
      </main>
    </div>
  );
}
