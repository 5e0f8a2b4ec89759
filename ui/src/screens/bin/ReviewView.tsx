// The retention review: former clients past the retention period, chosen
// and moved to the bin or kept for another year, and the clients being kept.
import { useCallback, useEffect, useRef, useState } from "react";

import { useFieldReference } from "../../state/fieldReference";
import { api } from "../../backend/api";
import { failureText } from "../../backend/bridge";
import { Alert } from "../../components/Alert";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { useToast } from "../../components/Toast";
import { t } from "../../i18n/texts";
import { clientName, formatRetentionMonths, formatSessionDate } from "../../lib/naming";
import { monthsAgoText } from "./binTexts";
import { useMounted } from "../../state/loaded";
import { useReview, type ReviewAnswer } from "./useReview";

export type { ReviewAnswer } from "./useReview";

export interface ReviewViewProps {
  onOpen: (clientId: number) => void;
  onOpenRetentionSettings: () => void;
  onChanged: () => void;
}

export function ReviewView({ onOpen, onOpenRetentionSettings, onChanged }: ReviewViewProps) {
  const toast = useToast();
  const { binDays } = useFieldReference();
  const { review, error, setError, chosen, setChosen, reload } = useReview();
  const [confirming, setConfirming] = useState(false);
  const closeConfirm = useCallback(() => setConfirming(false), []);
  const [keptOpen, setKeptOpen] = useState(false);
  const mounted = useMounted();
  const chooseAll = useRef<HTMLInputElement>(null);

  const total = review?.clients.length ?? 0;
  const all = total > 0 && chosen.length === total;
  const some = chosen.length > 0 && !all;
  useEffect(() => {
    if (chooseAll.current) chooseAll.current.indeterminate = some;
  }, [some]);

  const period = review ? formatRetentionMonths(review.months) : "…";

  const toggle = (id: number) => setChosen((was) => (was.includes(id) ? was.filter((c) => c !== id) : [...was, id]));

  const keep = async () => {
    const ids = [...chosen];
    setError(null);
    try {
      const count = (await api.keepForAYear(ids)) as number;
      toast({
        message: t("review.kept", { count }),
        undo: () => {
          void (async () => {
            try {
              for (const id of ids) await api.stopKeeping(id);
            } catch (failure) {
              if (mounted()) setError(failureText(failure));
            }
            await reload();
            onChanged();
          })();
        },
      });
      setChosen([]);
      await reload();
      onChanged();
    } catch (failure) {
      setError(failureText(failure));
    }
  };

  const moveToBin = async () => {
    const count = (await api.binForRetention(chosen)) as number;
    setConfirming(false);
    toast({ message: t("review.moved", { count }) });
    setChosen([]);
    await reload();
    onChanged();
  };

  const reviewNow = async (client: ReviewAnswer["kept"][number]) => {
    setError(null);
    try {
      await api.stopKeeping(client.id);
      toast({ message: t("review.back", { name: clientName(client) }) });
      await reload();
      onChanged();
    } catch (failure) {
      setError(failureText(failure));
    }
  };

  return (
    <div className="view review-view scrolls" data-view="review">
      <div className="page">
        <h1>{t("nav.review")}</h1>
        <p className="muted">
          {t("review.intro", { period })}{" "}
          <button type="button" className="link" onClick={onOpenRetentionSettings}>
            {t("review.changePeriod")}
          </button>
        </p>
        <Alert text={error} />
        {review && review.clients.length === 0 && <p className="muted empty-line">{t("review.none", { period })}</p>}

        {review && review.clients.length > 0 && (
          <section className="review-part" aria-label={t("review.pastLabel")}>
            <div className="review-bar">
              <label className="check">
                <input
                  ref={chooseAll}
                  type="checkbox"
                  checked={all}
                  aria-checked={some ? "mixed" : all}
                  onChange={() => setChosen(all ? [] : review.clients.map((client) => client.id))}
                />
                {chosen.length > 0
                  ? t("review.chosen", { count: chosen.length, total })
                  : t("clients.count", { count: total })}
              </label>
              <div className="buttons">
                <button type="button" disabled={chosen.length === 0} onClick={() => void keep()}>
                  {t("review.keepYear")}
                </button>
                <button type="button" className="danger" disabled={chosen.length === 0} onClick={() => setConfirming(true)}>
                  {chosen.length > 0 ? t("review.moveCountMenu", { count: chosen.length }) : t("record.moveToBinMenu")}
                </button>
              </div>
            </div>
            <ul className="review-list">
              {review.clients.map((client) => {
                const name = clientName(client);
                const ago = monthsAgoText(client.since);
                const when = client.last_session_at
                  ? `${t("review.lastSession", { date: formatSessionDate(client.last_session_at), ago })} · ${t("clients.sessions", { count: client.session_count })}`
                  : t("review.noSessions", { date: formatSessionDate(client.since), ago });
                return (
                  <li key={client.id} className="review-row">
                    <label className="check">
                      <input
                        type="checkbox"
                        checked={chosen.includes(client.id)}
                        aria-label={t("review.choose", { name })}
                        onChange={() => toggle(client.id)}
                      />
                      <span className="review-name">{name}</span>
                    </label>
                    <span className="muted">
                      {client.sample && " · " + t("settings.sample.title")}
                      {" · " + when}
                    </span>
                    <button type="button" className="link" onClick={() => onOpen(client.id)}>
                      {t("review.openRecord")}
                    </button>
                  </li>
                );
              })}
            </ul>
          </section>
        )}

        {review && review.kept.length > 0 && (
          <section className="review-part" aria-label={t("review.keptLabel")}>
            <button type="button" className="link" aria-expanded={keptOpen} onClick={() => setKeptOpen(!keptOpen)}>
              {t(keptOpen ? "review.hideKept" : "review.showKept", { count: review.kept.length })}
            </button>
            {keptOpen && (
              <ul className="review-list">
                {review.kept.map((client) => (
                  <li key={client.id} className="review-row">
                    <span className="review-name">{clientName(client)}</span>
                    <span className="muted">{" · " + t("review.backOn", { date: formatSessionDate(client.kept_until) })}</span>
                    <button type="button" className="link" onClick={() => onOpen(client.id)}>
                      {t("review.openRecord")}
                    </button>
                    <button type="button" onClick={() => void reviewNow(client)}>
                      {t("review.now")}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </section>
        )}
      </div>

      {confirming && (
        <ConfirmDialog
          danger
          title={t("review.confirmTitle", { count: chosen.length })}
          confirmLabel={t("review.confirmButton", { count: chosen.length })}
          body={
            <>
              <p>{t("review.confirmBody", { count: binDays })}</p>
              <p>{t("review.confirmShared")}</p>
            </>
          }
          onConfirm={moveToBin}
          onCancel={closeConfirm}
        />
      )}
    </div>
  );
}
