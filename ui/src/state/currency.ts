// The default currency the whole page shows: set once from the system's
// region, announced on the window when it changes, read by a hook.
import { useEffect, useState } from "react";

import { api } from "../backend/api";
import { systemRegion } from "../i18n/language";
import { defaultCurrencyFor } from "../lib/money";
import { useMounted } from "./loaded";

export const CURRENCY_CHANGED_EVENT = "orrimel:currency-changed";

/** Sets the default currency from the system's region once the practitioner
 * has not chosen one. Run each time the page goes from locked to unlocked. */
export async function applyDefaultCurrency(language: string): Promise<void> {
  try {
    const defaults = await api.newRecordDefaults();
    if (defaults.currency_chosen) return;
    const region = await systemRegion();
    await api.setDefaultCurrency(defaultCurrencyFor(region, language));
    window.dispatchEvent(new Event(CURRENCY_CHANGED_EVENT));
  } catch {
    // The default stays as it was; nothing to show.
  }
}

/** The default currency for display: GBP until the backend answers. */
export function useDefaultCurrency(): string {
  const [currency, setCurrency] = useState("GBP");
  const mounted = useMounted();
  useEffect(() => {
    const read = () => {
      api.newRecordDefaults().then(
        (defaults) => {
          if (mounted()) setCurrency(defaults.default_currency);
        },
        () => undefined,
      );
    };
    read();
    window.addEventListener(CURRENCY_CHANGED_EVENT, read);
    return () => window.removeEventListener(CURRENCY_CHANGED_EVENT, read);
  }, [mounted]);
  return currency;
}
