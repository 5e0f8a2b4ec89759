import { describe, expect, it, vi } from "vitest";

import de from "../../../locales/de.json";
import enGB from "../../../locales/en-GB.json";
import enIE from "../../../locales/en-IE.json";
import enUS from "../../../locales/en-US.json";
import es from "../../../locales/es.json";
import fr from "../../../locales/fr.json";
import it_ from "../../../locales/it.json";
import ptBR from "../../../locales/pt-BR.json";
import ptPT from "../../../locales/pt-PT.json";
import linuxDe from "../../../locales/linux/de.json";
import linuxEnGB from "../../../locales/linux/en-GB.json";
import linuxEnIE from "../../../locales/linux/en-IE.json";
import linuxEnUS from "../../../locales/linux/en-US.json";
import linuxEs from "../../../locales/linux/es.json";
import linuxFr from "../../../locales/linux/fr.json";
import linuxIt from "../../../locales/linux/it.json";
import linuxPtBR from "../../../locales/linux/pt-BR.json";
import linuxPtPT from "../../../locales/linux/pt-PT.json";
import SHOWN from "virtual:locale-texts";
import type { HtmlTagDescriptor } from "vite";
import { dataBlockText, localeTexts } from "../../vite.locales";
import { layOver, type Tree } from "../../src/i18n/layOver";
import { startTexts, t } from "../../src/i18n/texts";
import { DESIGNED_NATIVE_TEXTS } from "./designedNative";
import { DESIGNED_TEXTS } from "./designedTexts";
import { PAGE_TEXT_KEYS } from "./pageTextKeys";

const LOCALES: Record<string, object> = {
  "en-GB": enGB,
  "en-US": enUS,
  "en-IE": enIE,
  es,
  "pt-PT": ptPT,
  "pt-BR": ptBR,
  fr,
  de,
  it: it_,
};

/** Each locale's Linux overlay. */
const OVERLAYS: Record<string, Tree> = {
  "en-GB": linuxEnGB,
  "en-US": linuxEnUS,
  "en-IE": linuxEnIE,
  es: linuxEs,
  "pt-PT": linuxPtPT,
  "pt-BR": linuxPtBR,
  fr: linuxFr,
  de: linuxDe,
  it: linuxIt,
};

/** The locales that hold every page text. A translation joins this list once
 * it is complete; until then it is only checked for what it already holds. */
const FULL_LOCALES: readonly string[] = ["en-GB", "es", "pt-PT", "pt-BR", "fr", "de", "it"];
const TRANSLATIONS = ["es", "pt-PT", "pt-BR", "fr", "de", "it"];

/** The recovery-key screen's retry button, the one text beyond the page list. */
const EXTRA_KEYS = ["recovery.tryAgain"];

/** The texts en-US words its own way; every other page text falls back to en-GB. */
const EN_US_KEYS =
  "common.moveToBin, nav.bin, fieldNames.mobile, fieldNames.city, fieldNames.county, " +
  "fieldNames.postcode, fieldNames.gp_name, fieldNames.gp_address, attendance.cancelled, " +
  "today.state.cancelled, clients.sampleOffer, clients.noteBinned, clients.sessionBinned, " +
  "clients.clientBinned, record.moveToBinMenu, record.binConfirm.title, " +
  "record.binConfirm.body (one, other), record.placeholder.title, session.moveToBin, " +
  "session.binConfirm.title, session.binConfirm.body (one, other), session.moveNoteToBin, " +
  "session.noteBinConfirm.title, session.noteBinConfirm.body (one, other), " +
  "settings.sample.confirmBody1, settings.bin.before, settings.bin.help, settings.labels.colourOf, " +
  "settings.nav.retention, review.moved (one, other), review.intro, review.moveCountMenu (one, other), " +
  "review.confirmTitle (one, other), review.confirmButton (one, other), review.confirmBody (one, other), " +
  "bin.takenOut, bin.intro (one, other), bin.empty, bin.clientsLabel, bin.takeOut, bin.sessionsLabel, " +
  "bin.notesLabel, search.help, history.movedToBin, history.takenOutOfBin, history.sessionBinned, " +
  "history.sessionUnbinned, history.noteBinned, history.noteUnbinned, history.settings.bin_days, " +
  "history.settings.executor_registration, history.clientHelp, history.inBin, " +
  "export.reasons.subjectAccess, executor.help.lists, executor.clientsHelp, executor.registration, " +
  "executor.notesPlaceholder, fieldRef.contacts.title.example, fieldRef.contacts.date_of_birth.hint, " +
  "fieldRef.contacts.mobile.label, fieldRef.contacts.city.label, fieldRef.contacts.county.label, " +
  "fieldRef.contacts.postcode.label, fieldRef.contacts.gp_name.label, fieldRef.contacts.gp_name.guidance, " +
  "fieldRef.contacts.gp_address.label, fieldRef.contacts.gp_address.hint, " +
  "fieldRef.sessions.attendance.guidance";

const EN_IE_TEXTS: Record<string, string> = {
  "fieldNames.postcode": "Eircode",
  "fieldRef.contacts.postcode.label": "Eircode",
  "fieldRef.contacts.gp_address.hint": "GP practice name and address",
};

const PLURAL_ORDER = ["zero", "one", "two", "few", "many", "other"];

/** Splits "a, b (one, other), c" into [key, forms] items. */
function listedKeys(list: string): [string, string[]][] {
  return [...list.matchAll(/([\w.]+)(?: \(([\w, ]+)\))?(?:, |$)/g)].map((m) => [
    m[1],
    m[2] ? m[2].split(", ") : [],
  ]);
}

/** The keys, in order, that a locale in `language` holds for a key list: a
 * plural key gets "_zero" where the list gives it and one key per plural
 * category of the language. */
function expandKeys(items: [string, string[]][], language: string, prefix = ""): string[] {
  const categories = new Intl.PluralRules(language).resolvedOptions().pluralCategories as string[];
  return items.flatMap(([key, forms]) => {
    if (forms.length === 0) return [prefix + key];
    const wanted = new Set([...categories, ...(forms.includes("zero") ? ["zero"] : [])]);
    return PLURAL_ORDER.filter((f) => wanted.has(f)).map((f) => `${prefix}${key}_${f}`);
  });
}

function fullKeys(language: string): string[] {
  const keys = PAGE_TEXT_KEYS.flatMap(([section, list]) =>
    expandKeys(listedKeys(list), language, section + "."),
  );
  const after = keys.findLastIndex((k) => k.startsWith("recovery."));
  keys.splice(after + 1, 0, ...EXTRA_KEYS);
  return keys;
}

/** Every text under `tree` by its dotted key, in file order. */
function flatten(tree: Tree, prefix = "", out = new Map<string, string>()): Map<string, string> {
  for (const [key, value] of Object.entries(tree)) {
    if (typeof value === "string") out.set(prefix + key, value);
    else flatten(value, prefix + key + ".", out);
  }
  return out;
}

const pageTexts = (locale: object) => {
  const { native: _native, ...page } = locale as Tree;
  return flatten(page as Tree);
};
const nativeTexts = (locale: object) => flatten(((locale as Tree).native ?? {}) as Tree);

const placeholders = (text: string) => [...text.matchAll(/\{\{[^}]*\}\}/g)].map((m) => m[0]).sort();

/** The en-GB text a translated key answers to: the same plural form when
 * en-GB has it, else its "_other" form. */
function englishFor(key: string, english: Map<string, string>): string | undefined {
  if (english.has(key)) return english.get(key);
  const plural = /^(.*)_(zero|one|two|few|many|other)$/.exec(key);
  return plural ? english.get(`${plural[1]}_other`) : undefined;
}

const englishPage = pageTexts(enGB);
const englishNative = nativeTexts(enGB);

describe("the key list", () => {
  it("has 35 sections, 848 keys and 896 texts in en-GB", () => {
    expect(PAGE_TEXT_KEYS).toHaveLength(35);
    const items = PAGE_TEXT_KEYS.flatMap(([, list]) => listedKeys(list));
    expect(items).toHaveLength(848);
    expect(fullKeys("en-GB")).toHaveLength(896 + EXTRA_KEYS.length);
    expect(listedKeys(EN_US_KEYS)).toHaveLength(69);
    expect(expandKeys(listedKeys(EN_US_KEYS), "en-US")).toHaveLength(78);
  });
});

describe.each(FULL_LOCALES)("the full locale %s", (tag) => {
  const locale = LOCALES[tag];
  const texts = pageTexts(locale);

  it("holds exactly the page keys, with the plural forms of its language", () => {
    expect([...texts.keys()].sort()).toEqual([...fullKeys(tag)].sort());
  });

  it("keeps en-GB's placeholders in every text, and the backend's messages", () => {
    for (const [key, text] of texts) {
      expect(text.trim(), key).not.toBe("");
      expect(placeholders(text), key).toEqual(placeholders(englishFor(key, englishPage)!));
    }
    const native = nativeTexts(locale);
    expect([...native.keys()].sort()).toEqual([...englishNative.keys()].sort());
    for (const [key, text] of native) {
      expect(placeholders(text), key).toEqual(placeholders(englishNative.get(key)!));
    }
  });
});

describe("en-GB", () => {
  it("keeps the sections and keys in the listed order", () => {
    expect(Object.keys(enGB)).toEqual([...PAGE_TEXT_KEYS.map(([s]) => s), "native"]);
    expect([...englishPage.keys()]).toEqual(fullKeys("en-GB"));
  });

  it("words every designed text exactly", () => {
    expect(DESIGNED_TEXTS.length).toBeGreaterThan(700);
    for (const [key, text] of DESIGNED_TEXTS) expect(englishPage.get(key), key).toBe(text);
  });

  it("picks the zero form for a count of 0 where there is one, else the other form", async () => {
    await startTexts("en-GB");
    expect(t("today.summary.meetingsToday", { count: 0 })).toBe("Nothing booked today");
    expect(t("today.summary.meetingsToday", { count: 1 })).toBe("1 meeting today");
    expect(t("today.summary.meetingsToday", { count: 2 })).toBe("2 meetings today");
    expect(t("bin.daysLeft", { count: 0 })).toBe("0 days left");
  });
});

describe("the regional English locales", () => {
  it("en-US replaces exactly its own texts, each worded differently", () => {
    const texts = pageTexts(enUS);
    expect([...texts.keys()].sort()).toEqual(expandKeys(listedKeys(EN_US_KEYS), "en-US").sort());
    for (const [key, text] of texts) {
      expect(text, key).not.toBe(englishPage.get(key));
      expect(placeholders(text), key).toEqual(placeholders(englishPage.get(key)!));
    }
    for (const [key, text] of nativeTexts(enUS)) {
      expect(englishNative.has(key), key).toBe(true);
      expect(placeholders(text), key).toEqual(placeholders(englishNative.get(key)!));
    }
  });

  it("en-IE replaces only the Eircode and the GP practice", () => {
    expect(Object.fromEntries(pageTexts(enIE))).toEqual(EN_IE_TEXTS);
    expect(nativeTexts(enIE).size).toBe(0);
  });
});

describe.each(TRANSLATIONS.filter((tag) => !FULL_LOCALES.includes(tag)))(
  "the translation %s, while incomplete",
  (tag) => {
    it("holds only page keys of its language, with en-GB's placeholders", () => {
      const allowed = new Set(fullKeys(tag));
      for (const [key, text] of pageTexts(LOCALES[tag])) {
        expect(allowed.has(key), key).toBe(true);
        expect(placeholders(text), key).toEqual(placeholders(englishFor(key, englishPage)!));
      }
    });
  },
);

/** The texts that name a facility the Linux build doesn't have or give an
 * instruction only a Mac can follow, with the shortcut texts: every full
 * locale's overlay words each of them for Linux. */
const LINUX_PAGE_KEYS = [
  "common.showInFinder", "lock.reason.sleep", "lock.waitingTouchId", "lock.setUpTouchId",
  "lock.unlockTouchId", "lock.useTouchId", "restore.inICloud", "restore.chooseFileHint",
  "restore.keyOnlyNewMac", "recovery.newKeyIntro", "recovery.intro", "recovery.introSince",
  "security.encryptionHelp", "security.recoveryHelp", "settings.autoLock.help",
  "settings.language.system", "settings.language.helpSystem", "settings.language.helpChosen",
  "executor.help.shareICloud", "executor.help.googleNeeded", "executor.notSetUp", "executor.showList",
  "executor.showFolder", "calendar.status.denied", "calendar.status.restricted",
  "calendar.status.write_only", "calendar.title", "calendar.refused", "calendar.none",
  "nav.searchShortcut", "today.empty.noCalendar", "clients.choose",
];
const LINUX_NATIVE_KEYS = [
  "app.enterRecoveryKey", "app.noDatabase", "app.rekeyKeychain", "backup.noICloud",
  "executor.checkGoogle", "executor.checkICloud", "executor.noPassword", "vault.alreadyAsking",
  "vault.keyDamaged", "vault.keyMissing", "vault.keychain", "vault.unavailable",
];

/** The macOS facilities and instructions, as the locales' own texts word them. */
const MACOS_WORDS: readonly RegExp[] = [
  /Touch ID/, /Keychain/i, /Finder/, /\bMac\b/, /macOS/i, /AirDrop/,
  /System Settings/, /Systemeinstellungen/, /Réglages Système/, /Impostazioni di Sistema/,
  /Ajustes del Sistema/, /Definições do Sistema/, /Ajustes do Sistema/,
  /Control-click/i, /Control-Taste/, /touche Contrôle/, /tasto Control/, /tecla Control/,
  /Calendar app/i, /Kalender-App/, /app Calendrier/, /app Calendario/, /app Calendário/,
  /Google Drive for desktop/, /Google Drive für den Desktop/, /Google Drive pour ordinateur/,
  /Google Drive per desktop/, /Google Drive para computador/, /Google Drive para ordenadores/,
  /Privacy & Security/, /Datenschutz & Sicherheit/, /Confidentialité et sécurité/i,
  /Privacidad y seguridad/i, /Privacy e sicurezza/i, /Privacidade e segurança/i,
];

/** The languages a locale's texts fall back through, as the text library has them. */
const CHAINS: Record<string, string[]> = {
  "pt-BR": ["pt-BR", "pt-PT", "en-GB"],
  "en-GB": ["en-GB"],
};
const chainOf = (tag: string) => CHAINS[tag] ?? [tag, "en-GB"];

/** Every text a locale's screens and backend show in the Linux build, by
 * key: its own merged text, else the first of its fallbacks that has one. */
function shownTexts(tag: string): Map<string, string> {
  const shown = new Map<string, string>();
  for (const language of chainOf(tag)) {
    for (const [key, text] of flatten(SHOWN[language as keyof typeof SHOWN])) {
      if (!shown.has(key)) shown.set(key, text);
    }
  }
  return shown;
}

const pluralStem = (key: string) => /^(.*)_(zero|one|two|few|many|other)$/.exec(key)?.[1];

describe("the text library", () => {
  it("reads in only the shown language and its fallbacks, another when the language changes to it, and shows every text as its chain has it", async () => {
    vi.resetModules();
    const { startTexts, t, texts } = await import("../../src/i18n/texts");
    const readIn = () => Object.keys(LOCALES).filter((tag) => texts.hasResourceBundle(tag, "translation")).sort();
    const expected = new Set<string>();
    for (const tag of ["pt-BR", "de", "en-US", "pt-PT", "en-IE", "en-GB", "es", "fr", "it", "pt-BR"]) {
      await startTexts(tag as Parameters<typeof startTexts>[0]);
      for (const language of chainOf(tag)) expected.add(language);
      expect(readIn(), tag).toEqual([...expected].sort());
      expect(texts.language).toBe(tag);
      for (const [key, text] of shownTexts(tag)) {
        if (pluralStem(key) || text.includes("{{") || text.includes("$t(")) continue;
        expect(t(key), `${tag} ${key}`).toBe(text);
      }
    }
  });
});

describe("the Linux build's texts", () => {
  it("are each locale's texts with its overlay laid over them", () => {
    expect(Object.keys(SHOWN).sort()).toEqual(Object.keys(LOCALES).sort());
    for (const tag of Object.keys(LOCALES)) {
      expect(SHOWN[tag as keyof typeof SHOWN], tag).toEqual(layOver(LOCALES[tag] as Tree, OVERLAYS[tag]));
    }
  });

  it("look for words that the base texts hold", () => {
    const base = Object.values(LOCALES).flatMap((locale) => [...flatten(locale as Tree).values()]);
    for (const word of MACOS_WORDS) expect(base.some((text) => word.test(text)), String(word)).toBe(true);
  });

  it.each(Object.keys(LOCALES))("%s names no macOS facility, on screen or from the backend", (tag) => {
    for (const [key, text] of shownTexts(tag)) {
      for (const word of MACOS_WORDS) expect(text, key).not.toMatch(word);
    }
  });

  it.each(Object.keys(LOCALES))("%s shows shortcuts in their Linux form", (tag) => {
    for (const [key, text] of shownTexts(tag)) expect(text, key).not.toMatch(/[⌘⌥⇧]/);
  });

  it.each(FULL_LOCALES)("the overlay of %s words every listed text for Linux", (tag) => {
    const overlay = OVERLAYS[tag];
    expect([...pageTexts(overlay).keys()].sort()).toEqual([...LINUX_PAGE_KEYS].sort());
    expect([...nativeTexts(overlay).keys()].sort()).toEqual([...LINUX_NATIVE_KEYS].sort());
  });

  it.each(Object.keys(LOCALES))(
    "the overlay of %s holds only texts of its base, with their placeholders and plural forms",
    (tag) => {
      const base = flatten(LOCALES[tag] as Tree);
      const english = flatten(enGB as Tree);
      const overlay = flatten(OVERLAYS[tag]);
      for (const [key, text] of overlay) {
        const replaced = base.get(key) ?? englishFor(key, english);
        expect(replaced, key).toBeDefined();
        expect(text.trim(), key).not.toBe("");
        expect(placeholders(text), key).toEqual(placeholders(replaced!));
        const stem = pluralStem(key);
        if (stem === undefined) continue;
        const forms = (keys: Iterable<string>) => [...keys].filter((k) => pluralStem(k) === stem).sort();
        const own = forms(base.keys());
        expect(forms(overlay.keys()), key).toEqual(own.length > 0 ? own : forms(english.keys()));
      }
    },
  );

  it.each(["en-US", "en-IE"])("the overlay of %s words only what en-GB's Linux texts don't", (tag) => {
    const british = shownTexts("en-GB");
    for (const [key, text] of flatten(OVERLAYS[tag])) expect(text, key).not.toBe(british.get(key));
  });
});

describe("the base texts", () => {
  it("en-GB words every designed backend text exactly", () => {
    expect(DESIGNED_NATIVE_TEXTS).toHaveLength(129);
    for (const [key, text] of DESIGNED_NATIVE_TEXTS) expect(englishNative.get(key), key).toBe(text);
  });

  it("hold the shortcut texts with the Command key", () => {
    for (const tag of FULL_LOCALES) {
      const texts = pageTexts(LOCALES[tag]);
      expect(texts.get("nav.searchShortcut"), tag).toContain("⌘K");
      expect(texts.get("today.empty.noCalendar"), tag).toContain("⌘N");
      expect(texts.get("clients.choose"), tag).toContain("⌘⇧N");
    }
  });
});

describe("the texts of a build", () => {
  const plugin = localeTexts();
  const hook = <T>(value: unknown) => ((value as { handler?: T }).handler ?? value) as T;

  // The module and the data blocks exactly as a build makes them, evaluated
  // against a document parsed from those blocks.
  function built(): Record<string, Tree> {
    hook<(config: object) => void>(plugin.configResolved)({ command: "build" });
    const tags = hook<() => HtmlTagDescriptor[]>(plugin.transformIndexHtml)();
    const html = tags
      .map((tag) => `<script type="${tag.attrs!.type}" id="${tag.attrs!.id}">${tag.children as string}</script>`)
      .join("\n");
    expect(html).toMatch(/^[\x00-\x7f]*$/);
    const page = new DOMParser().parseFromString(`<!doctype html><head>${html}</head><body><div id="root"></div></body>`, "text/html");
    const code = hook<(id: string) => string>(plugin.load).call({ addWatchFile: () => undefined }, "\0virtual:locale-texts");
    const document = { getElementById: (id: string) => page.getElementById(id) };
    return new Function("document", code.replace("export default texts;", "return texts;"))(document);
  }

  it("reads each language from its data block, every text as the page shows it unbuilt", () => {
    const texts = built();
    expect(Object.keys(texts)).toEqual(Object.keys(SHOWN));
    for (const tag of Object.keys(SHOWN)) expect(texts[tag], tag).toEqual(SHOWN[tag as keyof typeof SHOWN]);
  });

  it("keeps a text that would end the block or open a comment in it", () => {
    const json = JSON.stringify({ a: "</script><!-- <b>x</b> -->", b: "<\/SCRIPT >" });
    const page = new DOMParser().parseFromString(
      `<!doctype html><body><script type="application/json" id="t">${dataBlockText(json)}</script><p id="after"></p></body>`,
      "text/html",
    );
    expect(JSON.parse(page.getElementById("t")!.textContent!)).toEqual(JSON.parse(json));
    expect(page.getElementById("after")).not.toBeNull();
  });
});
