// The screens as a practitioner sees them, in Chromium through the test host:
// a language change reaching every row, Enter in a note's title, the colours
// and fonts of the shell, the recovery key's line breaks, and one sweep over
// the main screens at the window's opening and smallest sizes in all nine
// languages. The sweep finds its controls by the page's structure, not by
// their words, so it checks whatever texts the page is built with.
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { startHostAndBrowser } from "./support/host.mjs";
import { keyLines, layoutProblems } from "./support/layout.mjs";

const SHOTS = process.env.ORRIMEL_SCREENSHOTS;
const LOCALES = ["en-GB", "en-US", "en-IE", "es", "pt-PT", "pt-BR", "fr", "de", "it"];
const SIZES = [
  { width: 1200, height: 800 },
  { width: 900, height: 600 },
];

const DAY = new Date();
/** A local time of the run's day, as the backend's UTC text. */
function at(hours, minutes = 0) {
  return new Date(DAY.getFullYear(), DAY.getMonth(), DAY.getDate(), hours, minutes).toISOString();
}
const person = (address) => ({ url: `mailto:${address}`, kind: "person", is_current_user: false });

/** A text of a locale file, for the few checks that compare words. */
function localeText(tag, key) {
  const read = (name) => JSON.parse(readFileSync(new URL(`../../locales/${name}.json`, import.meta.url), "utf8"));
  for (const name of [tag, "en-GB"]) {
    const found = key.split(".").reduce((node, part) => node?.[part], read(name));
    if (typeof found === "string") return found;
  }
  throw new Error(`no text ${key}`);
}

describe("the screens", () => {
  let browser;
  let server;
  let stop;
  let ok;
  let post;
  let page;
  const problems = [];

  const shot = async (name) => {
    if (!SHOTS) return;
    mkdirSync(SHOTS, { recursive: true });
    await page.screenshot({ path: join(SHOTS, `${name}.png`) });
  };
  // The sidebar's views: today, clients, search, review; then feedback,
  // settings, bin.
  const view = async (index) => page.locator(".sidebar .nav-button").nth(index).click();
  const settingsButton = () => page.locator(".sidebar-foot .nav-button").nth(1);
  const settingsSection = (index) => page.locator(".settings-nav-button").nth(index).click();
  const unlock = async () => {
    await page.locator(".lock-card button.primary").click();
    await page.locator(".today-view").waitFor();
  };
  const inLanguage = async (tag) => {
    await page.evaluate((chosen) => window.localStorage.setItem("orrimel.locale", chosen), tag);
    await page.reload();
    await unlock();
  };
  const checkKey = async (where) => {
    const lines = await page.evaluate(keyLines);
    assert.equal(lines.groups.join(""), lines.text, `${where}: the groups are the key`);
    assert.deepEqual(lines.split, [], `${where}: groups broken across lines`);
    assert.equal(lines.overflows, false, `${where}: the key runs out of its box`);
    assert.ok(lines.groups.slice(0, -1).every((group) => /^[^-]+-$/.test(group)), `${where}: ${lines.groups}`);
    return lines;
  };
  const openRecord = async (index = 0) => {
    await view(1);
    await page.locator(".client-row-main").nth(index).click();
    await page.locator(".record-title h1").waitFor();
  };
  const openExport = async () => {
    await page.locator(".record-actions .more-menu > button").click();
    await page.locator('.more-menu [role="menuitem"]').nth(1).click();
    await page.locator(".export-overlay .print-doc").waitFor();
  };
  const showKey = async () => {
    await settingsButton().click();
    await settingsSection(8);
    // Auto-lock, protection, then the keys: its first button shows the key.
    await page.locator(".settings-card").nth(2).locator(".setting-control button").first().click();
    await page.getByTestId("recovery-key").waitFor();
  };
  const check = async (where) => {
    for (const problem of await page.evaluate(layoutProblems)) problems.push(`${where}: ${problem}`);
  };

  before(async () => {
    ({ server, browser, stop, ok, post } = await startHostAndBrowser());
    const context = await browser.newContext({ viewport: SIZES[0] });
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.url });
    page = await context.newPage();
    await page.clock.setFixedTime(new Date(at(10, 25)));
    // First run: the key shown for confirmation breaks between groups only,
    // before and after "Copy" turns to "Copied", at both sizes.
    await page.goto(`${server.url}/#key=${server.key}`);
    await page.locator(".lock-card button.primary").click();
    await page.getByTestId("recovery-key").waitFor();
    for (const size of SIZES) {
      await page.setViewportSize(size);
      await checkKey(`first run at ${size.width}`);
    }
    await page.locator(".recovery-screen .key-row button").click();
    const copied = await checkKey("first run, copied");
    assert.ok(copied.lines > 1, "at 900 wide the key takes more than one line");
    await page.setViewportSize(SIZES[0]);
    await page.locator(".recovery-screen input").fill(copied.text.slice(-3));
    await page.locator(".recovery-screen button[type=submit]").click();
    await page.locator(".today-view").waitFor();

    await ok("load_sample_data");
    const long = await ok("create_client");
    await ok("update_client_field", { id: long, field: "first_name", value: "Eleanor" });
    await ok("update_client_field", { id: long, field: "last_name", value: "Brightwater-Nuñez" });
    await ok("update_client_field", { id: long, field: "pronouns", value: "she/her" });
    await ok("add_email", { contactId: long, email: "eleanor.brightwater-nunez@example.com" });
    const today = await ok("create_session", { contactId: long });
    await ok("update_session_field", { id: today, field: "starts_at", value: at(8) });
    await post("/test/calendar", {
      status: "full",
      calendars: [{ id: "cal", title: "Clients", account: "Practice" }],
      events: [
        {
          calendar: "cal", event_id: "ev-couple", starts_at: at(9), ends_at: at(9, 50), title: "Couples session",
          url: "https://zoom.us/j/111",
          attendees: [person("eleanor.brightwater-nunez@example.com"), person("tobias.quarrie@example.com")],
        },
        {
          calendar: "cal", event_id: "ev-now", starts_at: at(10), ends_at: at(10, 50), title: "Weekly",
          url: "https://zoom.us/j/222", attendees: [person("adrian.fennimore@example.com")],
        },
        {
          calendar: "cal", event_id: "ev-new", starts_at: at(14), ends_at: at(14, 50), title: "Intro call",
          url: "https://zoom.us/j/333", attendees: [person("someone.new.with.a.long.address@example.net")],
        },
      ],
    });
    await ok("set_calendars", { ids: ["cal"] });
  });

  after(async () => {
    await page?.evaluate(() => window.localStorage.removeItem("orrimel.locale")).catch(() => undefined);
    await stop?.();
  });

  test("a language change redraws every row of the client list, its dates and tags, without a reload", async () => {
    const rowTexts = () => page.locator(".client-row-main").allInnerTexts();
    await view(1);
    await page.locator(".client-row").first().waitFor();
    const english = await rowTexts();
    assert.ok(english.some((text) => text.includes(localeText("en-GB", "clients.sample"))));
    for (const tag of ["de", "fr", "en-US"]) {
      await settingsButton().click();
      await page.locator(".settings-area select").first().selectOption(tag);
      await view(1);
      await page.waitForFunction((language) => document.documentElement.lang === language, tag);
      const switched = await rowTexts();
      // The same rows as a page started in that language shows.
      await inLanguage(tag);
      await view(1);
      await page.locator(".client-row").first().waitFor();
      assert.deepEqual(switched, await rowTexts(), tag);
      if (tag !== "en-US") assert.notDeepEqual(switched, english, tag);
      assert.ok(switched.some((text) => text.includes(localeText(tag, "clients.sample"))), tag);
    }
    await inLanguage("en-GB");
  });

  test("Enter in a note's title goes on to the note's editor, so what is typed next is in the note", async () => {
    await openRecord(0);
    const id = Number(await page.locator(".client-row.current").getAttribute("data-id"));
    await page.locator(".record-actions .more-menu > button").click();
    await page.locator('.more-menu [role="menuitem"]').nth(0).click();
    const title = page.locator(".note-title input");
    await title.waitFor();
    await title.click();
    await page.keyboard.type("Referral");
    await page.keyboard.press("Enter");
    await page.keyboard.type("GP confirmed referral letter sent");
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains("ProseMirror")), true);
    await page.locator(".ProseMirror", { hasText: "GP confirmed referral letter sent" }).waitFor();
    // Leaving the note saves it.
    await view(0);
    let notes = [];
    for (let tries = 0; tries < 50; tries++) {
      notes = await ok("client_notes", { id });
      if (notes.some((note) => note.title === "Referral")) break;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const note = notes.find((entry) => entry.title === "Referral");
    assert.ok(note, JSON.stringify(notes));
    const stored = await ok("note", { id: note.id });
    assert.match(JSON.stringify(stored), /GP confirmed referral letter sent/);
  });

  test("states, headings and the display font look as the shell's style says, light and dark", async () => {
    const colours = {
      light: { good: "rgb(46, 125, 79)", bad: "rgb(179, 38, 30)" },
      dark: { good: "rgb(111, 207, 151)", bad: "rgb(255, 138, 128)" },
    };
    for (const [scheme, want] of Object.entries(colours)) {
      await page.emulateMedia({ colorScheme: scheme });
      await settingsButton().click();
      await settingsSection(8);
      await page.locator(".pill-good").first().waitFor();
      const seen = await page.evaluate(() => {
        // A bad state beside the good ones the section shows.
        const bad = document.createElement("span");
        bad.className = "pill pill-bad";
        bad.textContent = "x";
        document.querySelector(".pill-good").after(bad);
        const colour = (element) => getComputedStyle(element).color;
        const result = { good: [...document.querySelectorAll(".pill-good")].map(colour), bad: colour(bad) };
        bad.remove();
        return result;
      });
      assert.ok(seen.good.length >= 2, scheme);
      assert.deepEqual(new Set(seen.good), new Set([want.good]), scheme);
      assert.equal(seen.bad, want.bad, scheme);
    }
    await page.emulateMedia({ colorScheme: "light" });

    const fontOf = (selector) =>
      page.locator(selector).first().evaluate((element) => getComputedStyle(element).fontFamily);
    const display = /Cormorant/;
    assert.doesNotMatch(await fontOf(".settings-title"), display);
    assert.doesNotMatch(await fontOf(".settings-heading"), display);
    assert.match(await fontOf(".brand"), display);

    await view(0);
    await page.locator(".today-section h2").first().waitFor();
    for (const heading of await page.locator(".today-section h2").all()) {
      const style = await heading.evaluate((element) => {
        const s = getComputedStyle(element);
        return { size: s.fontSize, transform: s.textTransform, spacing: s.letterSpacing, colour: s.color };
      });
      assert.equal(style.size, "13px");
      assert.equal(style.transform, "uppercase");
      assert.notEqual(style.spacing, "normal");
      assert.equal(style.colour, "rgb(102, 107, 115)");
    }
    assert.match(await fontOf(".today-head h1"), display);

    // A preview cut at its height fades out at the cut; one that is whole
    // keeps its last line.
    const id = (await ok("clients"))[0].id;
    const long = Array.from({ length: 12 }, (_, k) => `Line ${k + 1} of a long note about the referral.`).join("\n\n");
    for (const body of [long, "A short note."]) {
      const note = await ok("create_general_note", { client: id });
      await ok("save_note_draft", { id: note, body });
      await ok("commit_note", { id: note });
    }
    await openRecord(0);
    await page.locator(".record-item .note-preview").nth(1).waitFor();
    // The fade follows the preview's scroll timeline, brought up to date at
    // a frame after the layout.
    await page
      .waitForFunction(() =>
        [...document.querySelectorAll(".record-item .note-preview")].every(
          (element) => (element.scrollHeight > element.clientHeight) === (getComputedStyle(element).maskImage !== "none"),
        ),
      )
      .catch(() => undefined);
    const previews = await page.locator(".record-item .note-preview").evaluateAll((elements) =>
      elements.map((element) => ({
        cut: element.scrollHeight > element.clientHeight,
        faded: getComputedStyle(element).maskImage !== "none",
      })),
    );
    assert.ok(previews.some((preview) => preview.cut) && previews.some((preview) => !preview.cut), JSON.stringify(previews));
    for (const preview of previews) assert.equal(preview.faded, preview.cut, JSON.stringify(previews));
    assert.match(await fontOf(".record-title h1"), display);
    await openExport();
    assert.doesNotMatch(await fontOf(".export-panel h2"), display);
    assert.match(await fontOf(".print-doc h1"), display);
    await page.keyboard.press("Escape");
    await page.locator(".export-overlay").waitFor({ state: "detached" });
  });

  test("nothing runs off the window or hides a control, at both sizes, in every language", async () => {
    for (const tag of LOCALES) {
      await inLanguage(tag);
      for (const size of SIZES) {
        await page.setViewportSize(size);
        const where = (screen) => `${tag} ${size.width}×${size.height} ${screen}`;
        const named = (screen) => `${tag}-${size.width}-${screen}`;

        await view(0);
        await page.locator('.today-row[data-meeting="ev-new"]').waitFor();
        await check(where("today"));
        await shot(named("today"));
        await page.locator(".today-new > button").click();
        await page.locator(".today-new .today-chooser").waitFor();
        await check(where("today, new session chooser"));
        await page.keyboard.press("Escape");
        await page.locator('.today-row[data-meeting="ev-new"] .today-actions > button').last().click();
        await page.locator(".today-actions .today-chooser input").fill("Tobias");
        // The chooser loads the clients when it opens: Enter picks only once they are shown.
        await page.locator(".today-actions .today-chooser .popover-option").first().waitFor();
        await page.keyboard.press("Enter");
        await page.locator(".today-question").waitFor();
        await check(where("today, e-mail question"));
        await shot(named("today-email"));

        await openRecord(0);
        await check(where("clients"));
        await shot(named("clients"));
        await page.locator(".record-tab").nth(1).click();
        await page.locator(".record-fields select").first().waitFor();
        await check(where("client details"));
        await page.locator(".record-tab").nth(0).click();
        // A session (the record may list the general note written above first).
        await page.locator(".record-item:not(.general-note)").first().click();
        await page.locator(".person-picker .chip-button").click();
        await page.locator(".person-picker .popover-option").first().waitFor();
        await check(where("person picker"));
        await page.keyboard.press("Escape");
        await openRecord(0);
        await openExport();
        await check(where("export dialog"));
        await shot(named("export"));
        await page.keyboard.press("Escape");
        await page.locator(".export-overlay").waitFor({ state: "detached" });

        await showKey();
        await checkKey(where("recovery key"));
        await check(where("recovery key"));
        await shot(named("recovery-key"));
        await page.locator(".recovery-screen button.primary").click();
        await page.locator(".today-view").waitFor();
      }
    }
    assert.deepEqual(problems, []);
  });
});
