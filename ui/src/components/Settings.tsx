// The two layout blocks of which every settings section is built.
import { useId, type ReactNode } from "react";

export function SettingsCard({ title, action, children }: { title?: string; action?: ReactNode; children: ReactNode }) {
  const titleId = useId();
  return (
    <section className="settings-card" aria-labelledby={title ? titleId : undefined}>
      {title && (
        <div className="settings-card-head">
          <h2 id={titleId}>{title}</h2>
          {action && <div className="settings-card-action">{action}</div>}
        </div>
      )}
      <div className="settings-card-body">{children}</div>
    </section>
  );
}

export function SettingRow({
  label,
  htmlFor,
  help,
  stack,
  children,
}: {
  label: ReactNode;
  htmlFor?: string;
  help?: ReactNode;
  stack?: boolean;
  children?: ReactNode;
}) {
  const labelId = useId();
  const helpId = useId();
  return (
    <div
      role="group"
      className={`setting-row${stack ? " stack" : ""}`}
      aria-labelledby={labelId}
      aria-describedby={help ? helpId : undefined}
    >
      <div className="setting-text">
        {htmlFor ? (
          <label id={labelId} htmlFor={htmlFor} className="setting-label">
            {label}
          </label>
        ) : (
          <span id={labelId} className="setting-label">
            {label}
          </span>
        )}
        {help && (
          <div id={helpId} className="setting-help">
            {help}
          </div>
        )}
      </div>
      {children !== undefined && <div className="setting-control">{children}</div>}
    </div>
  );
}
