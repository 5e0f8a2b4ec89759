// The page's one root screen. From the backend's status and the database
// overview it decides between the lock screen, the recovery-key screen and
// the application shell. The page counts itself unlocked exactly when it
// holds an overview.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { direct } from "../backend/api";
import { failureText, subscribe } from "../backend/bridge";
import type { LockReason, Overview, Status } from "../backend/types";
import { t } from "../i18n/texts";
import { applyDefaultCurrency } from "../state/currency";
import { LockScreen } from "../screens/lock/LockScreen";
import { RecoveryKeyScreen } from "../screens/lock/RecoveryKeyScreen";
import { firstStatusIn, takeFirstStatus } from "../state/firstCalls";
import { useLatest, useMounted } from "../state/loaded";
import { useLockHandover } from "./handover";
import { useActivityHeartbeat } from "./heartbeat";
import type { UnlockedSession } from "../state/session";

const STATUS_EVERY_MS = 30000;

type UnlockedScreens = typeof import("./unlockedScreens");
let unlockedScreens: UnlockedScreens | null = null;
let loadingScreens: Promise<UnlockedScreens> | null = null;

/** Evaluates the unlocked screens (once) and answers them. The root screen
 * starts this when an unlock or a restore begins, so they are ready when it
 * answers; the lock screen never waits for them. */
export function loadUnlockedScreens(): Promise<UnlockedScreens> {
  loadingScreens ??= import("./unlockedScreens").then((loaded) => (unlockedScreens = loaded));
  return loadingScreens;
}

export function AppRoot() {
  const { i18n } = useTranslation();  // re-renders every screen when the language changes
  const [status, setStatus] = useState<Status | null>(firstStatusIn);
  const [overview, setOverview] = useState<Overview | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [reason, setReason] = useState<LockReason>(null);
  const [recoveryKey, setRecoveryKey] = useState<string | null>(null);
  const keyAsked = useRef(false);
  // Grows when the user asks for the recovery key again after a failure.
  const [keyAttempt, setKeyAttempt] = useState(0);
  const statusCalls = useLatest();
  const mounted = useMounted();
  const [screens, setScreens] = useState(unlockedScreens);

  // Only the answer to the latest request is kept, so a slow answer from
  // before a lock or an unlock cannot overwrite a newer one.
  const refreshStatus = useCallback(() => {
    const asked = statusCalls.begin();
    (takeFirstStatus() ?? direct.status()).then(
      (answer) => {
        if (asked.current()) setStatus(answer);
      },
      () => undefined,
    );
  }, [statusCalls]);

  useEffect(() => {
    refreshStatus();
    const stop = subscribe<LockReason>("locked", (event) => {
      setOverview(null);
      setRecoveryKey(null);
      setReason(event.payload ?? null);
      refreshStatus();
    });
    return () => {
      stop();
    };
  }, [refreshStatus]);

  const unlocked = overview !== null;

  const wantScreens = useCallback(() => {
    void loadUnlockedScreens().then((loaded) => mounted() && setScreens(() => loaded));
  }, [mounted]);
  useEffect(() => {
    if (unlocked && !screens) wantScreens();
  }, [unlocked, screens, wantScreens]);

  useEffect(() => {
    if (!unlocked) return;
    const timer = window.setInterval(refreshStatus, STATUS_EVERY_MS);
    return () => window.clearInterval(timer);
  }, [unlocked, refreshStatus]);

  useEffect(() => {
    if (unlocked) void applyDefaultCurrency(i18n.language);
    // Only the step from locked to unlocked runs it, not a language change.
  }, [unlocked]);

  useActivityHeartbeat(unlocked);
  useLockHandover();

  const opened = useCallback(
    (answer: Overview) => {
      setOverview(answer);
      setReason(null);
      setError(null);
      refreshStatus();
    },
    [refreshStatus],
  );

  const runUnlock = async (unlock: () => Promise<Overview>) => {
    wantScreens();
    setBusy(true);
    setError(null);
    try {
      const answer = await unlock();
      if (mounted()) opened(answer);
    } catch (failure) {
      if (mounted()) {
        setError(failureText(failure));
        refreshStatus();
      }
    } finally {
      if (mounted()) setBusy(false);
    }
  };

  const lock = async () => {
    try {
      await direct.lock();
    } catch (failure) {
      console.error(failureText(failure));
    }
    if (!mounted()) return;
    setOverview(null);
    setRecoveryKey(null);
    refreshStatus();
  };

  // A key that is not confirmed yet is asked for once and shown until the
  // user confirms it; the flag clears when the rule stops holding, so a new
  // key (after a key change) is asked for again.
  const mustConfirm = status !== null && status.unlocked && unlocked && !status.recovery_key_confirmed;
  useEffect(() => {
    if (!mustConfirm) {
      keyAsked.current = false;
      return;
    }
    if (keyAsked.current) return;
    keyAsked.current = true;
    direct.recoveryKey().then(
      (key) => mounted() && setRecoveryKey(key),
      (failure) => mounted() && setError(failureText(failure)),
    );
  }, [mustConfirm, keyAttempt]);

  // After a failed request for the key, the user may ask again at once
  // instead of waiting for the next lock.
  const askKeyAgain = () => {
    setError(null);
    keyAsked.current = false;
    setKeyAttempt((count) => count + 1);
  };

  const showKey = useCallback(async (): Promise<string | undefined> => {
    try {
      const key = await direct.recoveryKey();
      if (mounted()) setRecoveryKey(key);
      return undefined;
    } catch (failure) {
      return failureText(failure);
    }
  }, [mounted]);

  const keyDone = () => {
    setRecoveryKey(null);
    refreshStatus();
  };

  const openSettings = () => {
    refreshStatus();
    direct.overview().then(
      (answer) => mounted() && setOverview((held) => (held === null ? null : answer)),
      () => undefined,
    );
  };

  const lockScreen = (
    <LockScreen
      status={status}
      reason={reason}
      busy={busy}
      error={error}
      onUnlock={() => void runUnlock(direct.unlock)}
      onRecoveryUnlock={(key) => void runUnlock(() => direct.unlockWithRecoveryKey(key))}
      onRestored={opened}
    />
  );
  if (status === null || overview === null) return lockScreen;

  if (recoveryKey !== null) {
    return (
      <RecoveryKeyScreen
        key={status.recovery_key_confirmed ? "shown" : "setup"}
        recoveryKey={recoveryKey}
        setup={!status.recovery_key_confirmed}
        keyChangedAt={status.key_changed_at}
        onDone={keyDone}
      />
    );
  }

  if (status.recovery_key_confirmed) {
    // Until the unlocked screens are evaluated (a moment after the first
    // unlock answers, at most) the lock screen stays.
    if (screens === null) return lockScreen;
    const session: UnlockedSession = { status, overview, refreshStatus, onRestored: opened, showRecoveryKey: showKey };
    return (
      <screens.UnlockedShell
        session={session}
        backupProblem={Boolean(status.backup?.error)}
        devBuild={status.dev_build}
        onLock={() => void lock()}
        onOpenSettings={openSettings}
      />
    );
  }

  return (
    <div className="lock-screen">
      <div className="stack">
        <p className="muted" role={error ? "alert" : "status"} data-testid="preparing">
          {error ?? t("recovery.preparing")}
        </p>
        {error && (
          <div className="buttons">
            <button type="button" className="primary" onClick={askKeyAgain}>
              {t("recovery.tryAgain")}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
