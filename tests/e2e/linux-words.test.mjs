// What the screens say on Linux, in en-GB, German and French, in Chromium
// through the test host: the lock screen, Security, Backups with the iCloud
// Drive folder missing and present, the executors section, the calendar
// section in each status the calendar service can answer, Language and
// About. Each shows the Linux words and names no macOS facility.
// ORRIMEL_SCREENSHOTS=DIR keeps pictures of them.
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { BACKUPS_UNDER_HOME, setUp, startHostAndBrowser } from "./support/host.mjs";

const SHOTS = process.env.ORRIMEL_SCREENSHOTS;
const LOCALES = new URL("../../locales/", import.meta.url);
const ICLOUD_UNDER_HOME = BACKUPS_UNDER_HOME.slice(0, -1);

/** The macOS facilities and instructions as the three locales word them. */
const MACOS_WORDS = [
  /Touch ID/, /Keychain/i, /Finder/, /\bMac\b/, /macOS/i, /AirDrop/, /System Settings/,
  /Systemeinstellungen/, /Réglages Système/, /Control-click/i, /Control-Taste/, /touche Contrôle/,
  /Calendar app/i, /Kalender-App/, /app Calendrier/, /Google Drive for desktop/,
  /Google Drive für den Desktop/, /Google Drive pour ordinateur/, /Privacy & Security/,
  /Datenschutz & Sicherheit/, /Confidentialité et sécurité/i,
];

const readJson = (relative) => JSON.parse(readFileSync(new URL(relative, LOCALES), "utf8"));

/** A locale's text by dotted key: its Linux form where the overlay has one. */
function textsOf(tag) {
  const base = readJson(`${tag}.json`);
  const linux = readJson(`linux/${tag}.json`);
  const find = (tree, key) => key.split(".").reduce((node, part) => node?.[part], tree);
  return (key) => find(linux, key) ?? find(base, key);
}

describe("the Linux words in en-GB, de and fr", () => {
  let host;
  let server;
  let browser;
  let stop;
  let ok;
  let post;
  let page;
  let texts = textsOf("en-GB");
  const problems = [];

  const shot = async (name) => {
    if (!SHOTS) return;
    mkdirSync(SHOTS, { recursive: true });
    await page.waitForTimeout(200);
    await page.screenshot({ path: join(SHOTS, `${name}.png`) });
  };
  const icloud = () => join(host.home, ...ICLOUD_UNDER_HOME);
  const sidebar = () => page.getByRole("navigation", { name: texts("nav.sections"), exact: true });
  const section = async (key) => {
    const nav = page.getByRole("navigation", { name: texts("settings.nav.label") });
    if ((await nav.count()) === 0) await sidebar().getByRole("button", { name: texts("nav.settings"), exact: true }).click();
    const name = texts(`settings.nav.${key}`);
    // A section that needs attention carries a mark in its name.
    await nav.getByRole("button", { name }).first().click();
    await page.getByRole("heading", { level: 1, name, exact: true }).waitFor();
  };
  const shows = (key, values = {}) => {
    let text = texts(key);
    for (const [name, value] of Object.entries(values)) text = text.replaceAll(`{{${name}}}`, value);
    return page.getByText(text, { exact: true }).first().waitFor();
  };

  /** Every text of the page, its hidden help, tooltips and labels included. */
  const noMacWords = async (where) => {
    const text = await page.evaluate(() =>
      [
        document.body.textContent,
        ...[...document.querySelectorAll("[title], [aria-label], [placeholder]")].flatMap((element) =>
          ["title", "aria-label", "placeholder"].map((name) => element.getAttribute(name) ?? ""),
        ),
      ].join("\n"),
    );
    for (const word of MACOS_WORDS) assert.doesNotMatch(text, word, where);
  };

  before(async () => {
    ({ host, server, browser, stop, ok, post } = await startHostAndBrowser());
    const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.url });
    page = await context.newPage();
    page.on("pageerror", (error) => problems.push(String(error)));

    await page.goto(`${server.url}/#key=${server.key}`);
    await page.getByRole("button", { name: texts("lock.setUpTouchId") }).waitFor();
    await page.getByRole("button", { name: texts("restore.title") }).click();
    await shows("restore.chooseFileHint");
    await noMacWords("the first run's restore panel");
    await page.getByRole("button", { name: texts("common.cancel"), exact: true }).click();
    await shot("first-run-en-GB");
    await noMacWords("the first run's lock screen");
    await setUp(page, server);

    // One executor list with a folder, shown in every language.
    const label = await ok("create_label", { name: "Current clients", appliesTo: "contact" });
    const client = await ok("create_client", { firstName: "Ann", lastName: "Ng" });
    await ok("set_client_label", { contactId: client, labelId: label.id, on: true });
    await ok("set_executor_labels", { labelIds: [label.id] });
  });

  after(async () => {
    await stop?.();
    assert.deepEqual(problems, []);
  });

  for (const tag of ["en-GB", "de", "fr"]) {
    test(`${tag} speaks of Linux`, async () => {
      if (tag !== "en-GB") {
        await section("language");
        await page.locator("select").first().selectOption(tag);
        texts = textsOf(tag);
        await page.getByRole("heading", { level: 1, name: texts("settings.nav.language"), exact: true }).waitFor();
      }

      // The lock screen after sleep, and its restore panel.
      assert.equal((await post("/test/lock-signal", { reason: "sleep" })).status, 200);
      await shows("lock.reason.sleep");
      await page.getByRole("button", { name: texts("lock.unlockTouchId") }).waitFor();
      await page.getByRole("button", { name: texts("lock.useRecovery") }).click();
      await page.getByRole("button", { name: texts("lock.useTouchId") }).waitFor();
      await noMacWords(`${tag}: the recovery-key form`);
      await page.getByRole("button", { name: texts("lock.useTouchId") }).click();
      await shot(`lock-${tag}`);
      await noMacWords(`${tag}: the lock screen`);
      await page.getByRole("button", { name: texts("restore.title") }).click();
      await shows("restore.chooseFileHint");
      await shows("restore.keyOnlyNewMac");
      await noMacWords(`${tag}: the restore panel`);
      await page.getByRole("button", { name: texts("common.cancel"), exact: true }).click();
      await page.getByRole("button", { name: texts("lock.unlockTouchId") }).click();
      await sidebar().waitFor();

      await section("security");
      await shows("security.encryptionHelp");
      await shows("security.recoveryHelp");
      await noMacWords(`${tag}: Security`);

      // Backups: paused without the folder, with the folder to link named.
      // The list pass may be writing into the folder meanwhile: try again until it is gone.
      rmSync(join(host.home, "Library", "Mobile Documents"), { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
      await section("backups");
      await page.getByRole("button", { name: texts("security.backup.now") }).click();
      await shows("native.backup.noICloud");
      await shows("security.backup.paused");
      await shot(`backups-missing-${tag}`);
      await noMacWords(`${tag}: Backups without the folder`);
      mkdirSync(join(icloud(), "Executors", "For Ann"), { recursive: true });
      await page.getByRole("button", { name: texts("security.backup.now") }).click();
      await shows("security.backup.upToDate");
      assert.equal(
        await page.getByRole("button", { name: join(host.home, ...BACKUPS_UNDER_HOME) }).getAttribute("title"),
        texts("common.showInFinder"),
      );
      await shot(`backups-${tag}`);
      await noMacWords(`${tag}: Backups`);

      // The executors: Google Drive's folder is missing, the list's is shown.
      if (tag === "en-GB") {
        await ok("set_executor_provider", { provider: "icloud" });
        const list = await ok("add_executor_list", { name: "Bo Lind" });
        assert.equal((await post("/test/panel", { answers: [join(icloud(), "Executors", "For Ann")] })).status, 200);
        assert.equal(await ok("choose_executor_folder", { id: list }), true);
        await ok("write_executor_lists");
      }
      await section("executors");
      await page.getByRole("button", { name: texts("executor.showList") }).waitFor();
      const google = page.locator(".executor-services label", { hasText: "Google Drive" });
      assert.equal(await google.locator(".muted").textContent(), ` ${texts("executor.notSetUp")}`);
      await shot(`executors-${tag}`);
      await page.getByRole("button", { name: texts("executor.help.label") }).hover();
      const help = await page.locator(".help-card").textContent();
      assert.ok(help.includes(texts("executor.help.shareICloud")), help);
      assert.ok(help.includes(texts("executor.help.googleNeeded")), help);
      await shot(`executors-help-${tag}`);
      await noMacWords(`${tag}: the executors`);
      await page.mouse.move(0, 0);

      // The calendar in each status the service answers.
      for (const status of ["restricted", "denied", "full"]) {
        assert.equal((await post("/test/calendar", { status, calendars: [], events: [] })).status, 200);
        await section("security");
        await section("calendar");
        await page.getByRole("heading", { name: texts("calendar.title") }).waitFor();
        await shows(`calendar.status.${status}`);
        if (status === "full") await shows("calendar.none");
        await shot(`calendar-${status}-${tag}`);
        await noMacWords(`${tag}: the calendar, ${status}`);
      }

      await section("language");
      await shows(tag === "en-GB" ? "settings.language.helpSystem" : "settings.language.helpChosen");
      const system = await page.locator("option[value=system]").textContent();
      assert.ok(system.startsWith(texts("settings.language.system").split("{{")[0]), system);
      await noMacWords(`${tag}: Language`);

      // About copies the running system's name.
      await section("about");
      await page.getByRole("button", { name: texts("common.copy"), exact: true }).click();
      await page.getByRole("button", { name: texts("common.copied"), exact: true }).waitFor();
      const { macos } = await ok("app_info");
      assert.match(macos, /Linux/);
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      assert.ok(copied.endsWith(` · ${macos}`), copied);
      await noMacWords(`${tag}: About`);
    });
  }
});
