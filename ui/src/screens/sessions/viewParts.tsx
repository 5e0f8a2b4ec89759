// Pieces shared by the client record and the session and note views.
import type { ReactNode } from "react";

import { Alert } from "../../components/Alert";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { BinIcon } from "../../components/icons";
import { TipButton } from "../../components/TipButton";
import { t } from "../../i18n/texts";
import { KindSwitch, type NoteKind } from "./NoteTitle";

/** A view whose load failed: only the failure's text. */
export function LoadFailure({ className, text }: { className: string; text: string }) {
  return (
    <div className={className}>
      <p className="alert" role="alert">
        {text}
      </p>
    </div>
  );
}

/** The confirmation before a move to the bin; a failure stays in the
 * dialog, success closes it and reports. */
export function BinConfirm({
  title,
  body,
  bin,
  onClose,
  onBinned,
}: {
  title: string;
  body: ReactNode;
  bin: () => Promise<unknown>;
  onClose: () => void;
  onBinned: () => void;
}) {
  return (
    <ConfirmDialog
      title={title}
      body={body}
      confirmLabel={t("common.moveToBin")}
      danger
      onCancel={onClose}
      onConfirm={async () => {
        await bin();
        onClose();
        onBinned();
      }}
    />
  );
}

/** The top bar of a session or note view: the back link, then on the right
 * the save mark (sessions only), the kind switch and the bin button; under
 * it the switch's refusal. */
export function DetailBar({
  backLabel,
  onBack,
  kind,
  onSwitch,
  binLabel,
  onBin,
  saveMark,
  switchError,
}: {
  backLabel: string;
  onBack: () => void;
  kind: NoteKind;
  onSwitch: () => void;
  binLabel: string;
  onBin: () => void;
  saveMark?: ReactNode;
  switchError: string | null;
}) {
  return (
    <>
      <div className="detail-bar">
        <button type="button" className="link back-link" onClick={onBack}>
          {`‹ ${backLabel}`}
        </button>
        <div className="detail-bar-end">
          {saveMark}
          <KindSwitch kind={kind} onSwitch={onSwitch} />
          <TipButton label={binLabel} className="icon-button" onClick={onBin}>
            <BinIcon size={16} />
          </TipButton>
        </div>
      </div>
      <Alert text={switchError} />
    </>
  );
}
