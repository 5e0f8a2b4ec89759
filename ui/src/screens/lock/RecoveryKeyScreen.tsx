// Shows the recovery key; in setup the user proves it was written down by
// typing its last characters before the application opens.
import { Fragment, useState, type FormEvent } from "react";

import { Alert } from "../../components/Alert";
import { direct } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import { formatDate } from "../../i18n/format";
import { t } from "../../i18n/texts";

export interface RecoveryKeyScreenProps {
  recoveryKey: string;
  /** The key still has to be confirmed. */
  setup: boolean;
  /** When the key was last changed (Unix seconds), or null. */
  keyChangedAt: number | null;
  onDone: () => void;
}

const CONFIRM_MAX_LENGTH = 6;

export function RecoveryKeyScreen({ recoveryKey, setup, keyChangedAt, onDone }: RecoveryKeyScreenProps) {
  const [typed, setTyped] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const date = keyChangedAt === null ? null : formatDate(keyChangedAt * 1000, "long");

  const heading = setup ? (date ? t("recovery.saveNew") : t("recovery.save")) : t("recovery.yours");
  const intro =
    setup && date
      ? t("recovery.newKeyIntro", { date })
      : date
        ? t("recovery.introSince", { date })
        : t("recovery.intro");

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(recoveryKey);
      setCopied(true);
    } catch {
      setError(t("recovery.copyFailed"));
    }
  };

  const confirm = async (event: FormEvent) => {
    event.preventDefault();
    if (typed.trim() === "") return;
    setError(null);
    try {
      await direct.confirmRecoveryKey(typed);
      onDone();
    } catch (failure) {
      setError(failureText(failure));
    }
  };

  return (
    <div className="lock-screen">
      <div className="panel stack recovery-screen">
        <h1>{heading}</h1>
        <p>{intro}</p>
        <div className="key-row">
          <code className="recovery-key mono" aria-label={t("recovery.label")} data-testid="recovery-key">
            <KeyGroups recoveryKey={recoveryKey} />
          </code>
          <button type="button" onClick={copy}>
            {copied ? t("common.copied") : t("common.copy")}
          </button>
        </div>
        {setup ? (
          <form className="stack" onSubmit={confirm}>
            <label className="field">
              <span>{t("recovery.confirmPrompt")}</span>
              <input
                className="mono short"
                value={typed}
                maxLength={CONFIRM_MAX_LENGTH}
                onChange={(event) => setTyped(event.target.value)}
                autoComplete="off"
                autoCapitalize="off"
                autoCorrect="off"
                spellCheck={false}
                autoFocus
              />
            </label>
            <Alert text={error} />
            <div className="buttons">
              <button type="submit" className="primary" disabled={typed.trim() === ""}>
                {t("recovery.saved")}
              </button>
            </div>
          </form>
        ) : (
          <>
            <Alert text={error} />
            <div className="buttons">
              <button type="button" className="primary" onClick={onDone} autoFocus>
                {t("common.done")}
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}

/** The key's groups, each with the dash that ends it, kept whole on a line:
 * a line breaks only just after a dash, so someone copying the key by hand
 * sees whole groups. The text is the key as it stands. */
function KeyGroups({ recoveryKey }: { recoveryKey: string }) {
  const groups = recoveryKey.match(/[^-]+-?|-/g) ?? [];
  return (
    <>
      {groups.map((group, index) => (
        <Fragment key={index}>
          {index > 0 && <wbr />}
          <span className="key-group">{group}</span>
        </Fragment>
      ))}
    </>
  );
}
