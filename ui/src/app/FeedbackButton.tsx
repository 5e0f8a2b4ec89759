// The sidebar's feedback entry: opens the feedback page of the product's site
// with the build, the system and the language in its address.
import { useState } from "react";

import { direct } from "../backend/api";
import { FeedbackIcon } from "../components/icons";
import { useToast } from "../components/Toast";
import { t, texts } from "../i18n/texts";
import { APP_INFO_FALLBACK, feedbackUrl, openSiteUrl, SUPPORT_EMAIL, type AppInfo } from "../state/appInfo";

export function FeedbackButton() {
  const [busy, setBusy] = useState(false);
  const toast = useToast();

  const open = async () => {
    setBusy(true);
    let info: AppInfo;
    try {
      info = await direct.appInfo();
    } catch {
      info = APP_INFO_FALLBACK;
    }
    try {
      await openSiteUrl(feedbackUrl(info, texts.language));
    } catch {
      toast({ message: t("feedback.failed", { email: SUPPORT_EMAIL }) });
    }
    setBusy(false);
  };

  return (
    <button type="button" className="nav-button" title={t("feedback.hint")} disabled={busy} onClick={() => void open()}>
      <FeedbackIcon />
      <span>{t("nav.feedback")}</span>
    </button>
  );
}
