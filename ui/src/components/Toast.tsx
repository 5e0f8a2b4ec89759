// Passing messages: at most one toast at a time, for 8 seconds, with an
// optional Undo.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";

import { t } from "../i18n/texts";
import { Layer } from "./Layer";

export const TOAST_MS = 8000;

export interface Toast {
  message: string;
  undo?: () => void;
}

type ShowToast = (toast: Toast) => void;

const ToastContext = createContext<ShowToast>(() => undefined);

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toast, setToast] = useState<Toast | null>(null);
  const timer = useRef<number | null>(null);

  const clear = () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => clear, []);

  const show = useCallback<ShowToast>((next) => {
    clear();
    setToast(next);
    timer.current = window.setTimeout(() => {
      timer.current = null;
      setToast(null);
    }, TOAST_MS);
  }, []);

  return (
    <ToastContext.Provider value={show}>
      {children}
      {toast && (
        <Layer>
          <div className="toast" role="status">
            <span>{toast.message}</span>
            {toast.undo && (
              <button
                type="button"
                className="link"
                onClick={() => {
                  const undo = toast.undo;
                  clear();
                  setToast(null);
                  undo?.();
                }}
              >
                {t("common.undo")}
              </button>
            )}
          </div>
        </Layer>
      )}
    </ToastContext.Provider>
  );
}

/** Shows a toast, replacing any toast on screen. */
export function useToast(): ShowToast {
  return useContext(ToastContext);
}
