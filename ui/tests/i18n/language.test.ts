import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { fakeBridge } from "../support/fakeBridge";

// The language code keeps the system record for the life of the page, so
// each test loads it afresh.
async function load() {
  vi.resetModules();
  return {
    language: await import("../../src/i18n/language"),
    format: await import("../../src/i18n/format"),
    texts: await import("../../src/i18n/texts"),
  };
}

const SYSTEM_24H_DE_CH = { languages: ["de-CH", "en-GB"], locale: "de_CH", uses_24_hour: true };

beforeEach(() => {
  fakeBridge.install();
  window.localStorage.clear();
});
afterEach(() => {
  fakeBridge.remove();
  vi.restoreAllMocks();
});

describe("pickLanguage", async () => {
  const { language } = await load();
  it.each([
    [["en"], "en-US"],
    [["en-US"], "en-US"],
    [["en-AU"], "en-GB"],
    [["en-GB"], "en-GB"],
    [["en-IE"], "en-IE"],
    [["pt"], "pt-PT"],
    [["pt-BR"], "pt-BR"],
    [["pt-AO"], "pt-PT"],
    [["nl-NL", "de-DE"], "de"],
    [["nl-NL"], "en-GB"],
    [["fr_CA"], "fr"],
    [["!!", "it-IT"], "it"],
    [[], "en-GB"],
  ])("%j gives %s", (tags, picked) => {
    expect(language.pickLanguage(tags)).toBe(picked);
  });
});

describe("parseLocaleTag and formattingLocaleFor", async () => {
  const { language } = await load();
  it.each([
    ["en_GB", { language: "en", region: "GB" }],
    ["de_CH@calendar=gregorian", { language: "de", region: "CH" }],
    ["pt-BR", { language: "pt", region: "BR" }],
    ["fr", { language: "fr", region: null }],
    ["", null],
    ["not a tag", null],
  ])("%j reads as %j", (tag, parsed) => {
    expect(language.parseLocaleTag(tag)).toEqual(parsed);
  });

  it.each([
    ["de", "CH", "de-CH"],
    ["pt-BR", "PT", "pt-PT"],
    ["en-GB", "DE", "en-DE"],
    ["fr", null, "fr"],
    ["en-US", "US", "en-US"],
  ])("%s with region %s formats as %s", (lang, region, locale) => {
    expect(language.formattingLocaleFor(lang, region)).toBe(locale);
  });
});

describe("languageSettings", () => {
  it("follows the system record once it is loaded, with its 24-hour clock", async () => {
    const { language } = await load();
    expect(language.languageSettings("system").hour12).toBeUndefined();
    fakeBridge.answer("system_locale", () => SYSTEM_24H_DE_CH);
    await language.refreshSystemLocale();
    expect(language.languageSettings("system")).toEqual({ language: "de", formattingLocale: "de-CH", hour12: false });
    // A chosen language keeps its own formats and clock whatever the region.
    expect(language.languageSettings("fr")).toEqual({ language: "fr", formattingLocale: "fr" });
  });

  it("takes the locale alone when the system lists no languages", async () => {
    const { language } = await load();
    fakeBridge.answer("system_locale", () => ({ languages: [], locale: "pt_BR", uses_24_hour: false }));
    await language.refreshSystemLocale();
    expect(language.languageSettings("system")).toEqual({ language: "pt-BR", formattingLocale: "pt-BR", hour12: true });
  });

  it("shows times without a day period when the system is on a 24-hour clock, even in en-US; chosen en-US shows the 12-hour form", async () => {
    const { language, format } = await load();
    fakeBridge.answer("system_locale", () => ({ languages: ["en-US"], locale: "en_US", uses_24_hour: true }));
    await language.refreshSystemLocale();
    const afternoon = new Date(2026, 0, 5, 13, 5);
    expect(format.formatTime(afternoon)).toBe("13:05");
    language.chooseLanguage("en-US");
    expect(format.formatTime(afternoon)).toMatch(/^1:05\s?PM$/);
  });
});

describe("the stored choice", () => {
  it.each([
    ["fr", "fr"],
    ["pt-BR", "pt-BR"],
    ["klingon", "system"],
    ["system", "system"],
  ])("%j is read as %j", async (stored, choice) => {
    const { language } = await load();
    window.localStorage.setItem("orrimel.locale", stored);
    expect(language.storedLanguageChoice()).toBe(choice);
  });

  it("is stored as a tag, and as no key for the system; storage failures are ignored", async () => {
    const { language } = await load();
    language.chooseLanguage("de");
    expect(window.localStorage.getItem("orrimel.locale")).toBe("de");
    expect(document.documentElement.lang).toBe("de");
    language.chooseLanguage("system");
    expect(window.localStorage.getItem("orrimel.locale")).toBeNull();

    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(() => language.chooseLanguage("it")).not.toThrow();
    expect(document.documentElement.lang).toBe("it");
    expect(language.storedLanguageChoice()).toBe("system");
  });
});

describe("the system locale", () => {
  it("is applied again on focus only when its record changed, and tells the backend the language", async () => {
    const { language, texts } = await load();
    let answer = { languages: ["fr-FR"], locale: "fr_FR", uses_24_hour: true };
    fakeBridge.answer("system_locale", () => answer);
    const stop = language.watchSystemLocale();
    await language.systemRegion();
    expect(fakeBridge.named("set_locale").map((call) => call.args)).toEqual([{ locale: "fr" }]);
    expect(texts.texts.language).toBe("fr");

    const refreshed = () => new Promise((done) => setTimeout(done, 0));
    window.dispatchEvent(new Event("focus"));
    await refreshed();
    expect(fakeBridge.named("system_locale")).toHaveLength(2);
    expect(fakeBridge.named("set_locale")).toHaveLength(1);

    answer = { languages: ["it-IT"], locale: "it_IT", uses_24_hour: true };
    window.dispatchEvent(new Event("focus"));
    await refreshed();
    expect(fakeBridge.named("set_locale").map((call) => call.args)).toEqual([{ locale: "fr" }, { locale: "it" }]);
    expect(document.documentElement.lang).toBe("it");
    expect(await language.systemRegion()).toBe("IT");
    stop();
  });

  it("leaves the web view's languages and calls no set_locale when it fails; a failing set_locale is ignored", async () => {
    const { language } = await load();
    fakeBridge.answer("system_locale", () => {
      throw "no locale";
    });
    await language.refreshSystemLocale();
    expect(fakeBridge.named("set_locale")).toHaveLength(0);
    expect(language.languageSettings("system").hour12).toBeUndefined();

    fakeBridge.answer("set_locale", () => {
      throw "ignored";
    });
    expect(() => language.applyLanguage("es")).not.toThrow();
    await new Promise((done) => setTimeout(done, 0));
  });
});
