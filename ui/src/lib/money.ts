// Money and currency: the currency tables, the default-currency rule and the
// formatting of fee texts as the practitioner wrote them.
import { formatSettings, numberFormat } from "../i18n/format";
import { t } from "../i18n/texts";

export const COMMON_CURRENCIES = ["GBP", "EUR", "USD"] as const;

export const FALLBACK_CURRENCIES = [
  "AUD", "BRL", "CAD", "CHF", "CNY", "CZK", "DKK", "EUR", "GBP", "HKD", "HUF", "INR", "JPY",
  "MXN", "NOK", "NZD", "PLN", "SEK", "SGD", "USD", "ZAR",
] as const;

function regions(currency: string, codes: string): Record<string, string> {
  return Object.fromEntries(codes.split(" ").map((code) => [code, currency]));
}

export const REGION_CURRENCIES: Readonly<Record<string, string>> = {
  ...regions("EUR", "AT BE BG CY DE EE ES FI FR GR HR IE IT LT LU LV MT NL PT SI SK AD MC SM VA ME XK"),
  ...regions("GBP", "GB IM JE GG"),
  ...regions("USD", "US PR EC SV"),
  CA: "CAD", AU: "AUD", NZ: "NZD", CH: "CHF", LI: "CHF", SE: "SEK", NO: "NOK", DK: "DKK",
  IS: "ISK", PL: "PLN", CZ: "CZK", HU: "HUF", RO: "RON", BR: "BRL", MX: "MXN", AR: "ARS",
  CL: "CLP", CO: "COP", PE: "PEN", UY: "UYU", JP: "JPY", CN: "CNY", HK: "HKD", SG: "SGD",
  IN: "INR", KR: "KRW", ZA: "ZAR", IL: "ILS", AE: "AED", TR: "TRY", AO: "AOA", MZ: "MZN",
  CV: "CVE",
};

export const LANGUAGE_CURRENCIES: Readonly<Record<string, string>> = {
  "en-GB": "GBP", "en-US": "USD", "en-IE": "EUR", "pt-BR": "BRL", "pt-PT": "EUR",
  es: "EUR", fr: "EUR", de: "EUR", it: "EUR",
};

export function isCurrencyCode(code: unknown): code is string {
  return typeof code === "string" && /^[A-Z]{3}$/.test(code);
}

export function defaultCurrencyFor(region: string | null | undefined, language: string): string {
  const byRegion = region ? REGION_CURRENCIES[region.toUpperCase()] : undefined;
  return byRegion ?? LANGUAGE_CURRENCIES[language] ?? "GBP";
}

const PLAIN_AMOUNT = /^\d+(?:[.,]\d{1,2})?$/;
const CURRENCY_SYMBOL = /\p{Sc}/u;

export function formatMoney(amount: string, currency: string, locale?: string): string {
  const text = amount.trim();
  if (text === "") return "";
  if (!isCurrencyCode(currency)) return text;
  if (PLAIN_AMOUNT.test(text)) {
    const value = Number(text.replace(",", "."));
    const whole = Number.isInteger(value);
    try {
      const options: Intl.NumberFormatOptions = whole
        ? { style: "currency", currency, minimumFractionDigits: 0, maximumFractionDigits: 0 }
        : { style: "currency", currency };
      return numberFormat(options, locale ?? formatSettings().locale).format(value);
    } catch {
      return `${text} ${currency}`;
    }
  }
  return CURRENCY_SYMBOL.test(text) ? text : `${text} ${currency}`;
}

export interface CurrencyChoice {
  code: string;
  label: string;
}

export interface CurrencyChoices {
  common: CurrencyChoice[];
  all: CurrencyChoice[];
}

function knownCurrencies(): readonly string[] {
  try {
    const listed = Intl.supportedValuesOf?.("currency");
    if (listed && listed.length > 0) return listed;
  } catch {
    // fall through to the fixed list
  }
  return FALLBACK_CURRENCIES;
}

function currencyLabel(code: string, language: string): string {
  try {
    const name = new Intl.DisplayNames([language], { type: "currency", fallback: "none" }).of(code);
    if (name) return `${name} (${code})`;
  } catch {
    // no name for this code
  }
  return code;
}

export function currencyChoices(
  language: string,
  current?: string | null,
  extra?: string | null,
): CurrencyChoices {
  const firstCodes: string[] = [];
  for (const code of [current, extra, ...COMMON_CURRENCIES]) {
    if (isCurrencyCode(code) && !firstCodes.includes(code)) firstCodes.push(code);
  }
  const collator = new Intl.Collator(language);
  const all = knownCurrencies()
    .filter((code) => !firstCodes.includes(code))
    .map((code) => ({ code, label: currencyLabel(code, language) }))
    .sort((a, b) => collator.compare(a.label, b.label));
  return { common: firstCodes.map((code) => ({ code, label: currencyLabel(code, language) })), all };
}
