import { beforeEach, describe, expect, it } from "vitest";

import {
  formatDate,
  formatFileSize,
  formatterCacheSize,
  setFormatSettings,
} from "../../src/i18n/format";
import { t } from "../../src/i18n/texts";
import { defaultCurrencyFor, formatMoney } from "../../src/lib/money";
import { clientName, lastSessionText } from "../../src/lib/naming";

beforeEach(() => setFormatSettings({ locale: "en-GB" }));

describe("formatFileSize", () => {
  it.each([
    [0, "1 kB"],
    [1, "1 kB"],
    [512, "1 kB"],
    [1536, "2 kB"],
    [1048575, "1,024 kB"],
    [1048576, "1.0 MB"],
    [1572864, "1.5 MB"],
    [10 * 1048576, "10.0 MB"],
  ])("%d bytes gives %s", (bytes, shown) => {
    expect(formatFileSize(bytes)).toBe(shown);
  });
});

describe("formatMoney under en-GB", () => {
  it.each([
    ["80", "GBP", "£80"],
    ["80.5", "GBP", "£80.50"],
    ["80,5", "GBP", "£80.50"],
    ["80,50", "GBP", "£80.50"],
    ["  80  ", "GBP", "£80"],
    ["80", "EUR", "€80"],
    ["eighty", "GBP", "eighty GBP"],
    ["€80", "GBP", "€80"],
    ["80", "gbp", "80"],
    ["80", "GB", "80"],
    ["", "GBP", ""],
    ["   ", "GBP", ""],
    ["80.555", "GBP", "80.555 GBP"],
    ["1.000,00", "GBP", "1.000,00 GBP"],
  ])("%j in %s gives %j", (amount, currency, shown) => {
    expect(formatMoney(amount, currency)).toBe(shown);
  });

  it("uses the locale it is given over the formatting locale", () => {
    expect(formatMoney("80.5", "EUR", "de")).toBe("80,50\u00a0€");
  });
});

describe("defaultCurrencyFor", () => {
  it.each([
    ["ie", "en-GB", "EUR"],
    ["ie", "en-US", "EUR"],
    ["ie", "pt-BR", "EUR"],
    [null, "en-US", "USD"],
    [null, "pt-BR", "BRL"],
    ["BE", "en-GB", "EUR"],
    ["GB", "de", "GBP"],
    ["CH", "de", "CHF"],
    ["ZZ", "xx", "GBP"],
    [null, "nl", "GBP"],
    ["ZZ", "fr", "EUR"],
  ])("region %s with language %s gives %s", (region, language, currency) => {
    expect(defaultCurrencyFor(region, language)).toBe(currency);
  });
});

describe("lastSessionText", () => {
  const now = new Date(2026, 5, 15, 9, 30);
  const daysFromNow = (days: number, hour = 18) => new Date(2026, 5, 15 + days, hour, 5).toISOString();

  it.each([
    [0, "Today"],
    [-1, "Yesterday"],
    [1, "Tomorrow"],
    [-6, "6 days ago"],
    [6, "In 6 days"],
    [-7, "8 Jun 2026"],
    [7, "22 Jun 2026"],
  ])("a session %d days away shows %s", (days, shown) => {
    expect(lastSessionText(daysFromNow(days), now)).toBe(shown);
  });

  it("counts days between local midnights, not 24-hour spans", () => {
    expect(lastSessionText(new Date(2026, 5, 14, 23, 59).toISOString(), new Date(2026, 5, 15, 0, 1))).toBe(
      "Yesterday",
    );
  });

  it.each([null, undefined, ""])("with no time (%j) shows the no-sessions text", (time) => {
    expect(lastSessionText(time, now)).toBe(t("client.noSessionsYet"));
  });
});

describe("clientName", () => {
  it.each([
    [{ first_name: "Ann", last_name: "Lee" }, "Ann Lee"],
    [{ first_name: null, last_name: "Lee" }, "Lee"],
    [{ last_name: "Lee" }, "Lee"],
    [{ first_name: "", last_name: "Lee" }, "Lee"],
    [{ first_name: "Ann", last_name: null }, "Ann"],
    [{ first_name: "Ann", last_name: "" }, "Ann"],
  ])("%j gives %j", (client, shown) => {
    expect(clientName(client)).toBe(shown);
  });

  it.each([{}, { first_name: null, last_name: null }, { first_name: "", last_name: "" }])(
    "%j gives the unnamed text",
    (client) => {
      expect(clientName(client)).toBe(t("client.unnamed"));
    },
  );
});

describe("the formatter cache", () => {
  it("keeps one formatter per kind and options", () => {
    setFormatSettings({ locale: "en-GB" });
    formatDate("2026-03-01T12:00:00Z");
    formatDate("2026-04-01T12:00:00Z");
    expect(formatterCacheSize()).toBe(1);
    formatDate("2026-04-01T12:00:00Z", "long");
    expect(formatterCacheSize()).toBe(2);
  });

  it("is emptied by a change of language, so later dates use the new locale", () => {
    const day = "2026-03-01T12:00:00Z";
    expect(formatDate(day, "long")).toBe("1 March 2026");
    setFormatSettings({ locale: "de" });
    expect(formatterCacheSize()).toBe(0);
    expect(formatDate(day, "long")).toBe("1. März 2026");
    setFormatSettings({ locale: "fr" });
    expect(formatDate(day, "long")).toBe("1 mars 2026");
  });
});
