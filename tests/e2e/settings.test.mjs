// The settings, the history, the bin and the review in Chromium through the
// test host.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { confirmRecoveryKey, setUp, startHostAndBrowser } from "./support/host.mjs";

const SHOTS = process.env.ORRIMEL_SCREENSHOTS;

describe("settings, history, bin and review", () => {
  let server;
  let browser;
  let stop;
  let ok;
  let post;
  let page;
  const problems = [];
  const activityKinds = [];

  const sidebar = () => page.getByRole("navigation", { name: "Sections", exact: true });
  const settingsNav = () => page.getByRole("navigation", { name: "Settings sections" });
  const lockButton = () => page.getByRole("button", { name: "Lock", exact: true });
  const unlockButton = () => page.getByRole("button", { name: "Unlock with your password" });
  const view = (name) => sidebar().getByRole("button", { name, exact: true }).click();
  const section = async (name) => {
    if ((await settingsNav().count()) === 0) await view("Settings");
    await settingsNav().getByRole("button", { name, exact: true }).click();
    await page.getByRole("heading", { level: 1, name, exact: true }).waitFor();
  };
  const shot = async (name) => {
    if (!SHOTS) return;
    mkdirSync(SHOTS, { recursive: true });
    await page.screenshot({ path: join(SHOTS, `${name}.png`) });
  };

  before(async () => {
    ({ server, browser, stop, ok, post } = await startHostAndBrowser({ cloudDrive: true }));
    page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    page.on("pageerror", (error) => problems.push(String(error)));
    page.on("console", (message) => {
      if (message.type() === "error" && !/status of 400/.test(message.text())) problems.push(message.text());
    });
    page.on("request", (request) => {
      if (request.url().endsWith("/ipc/activity")) activityKinds.push(JSON.parse(request.postData() ?? "{}").kinds);
    });
    await setUp(page, server);
  });

  after(async () => stop?.());

  test("every section is reached with the arrow keys, in order, stopping at both ends", async () => {
    await view("Settings");
    const names = await settingsNav().getByRole("button").allTextContents();
    assert.equal(names.length, 13);
    await settingsNav().getByRole("button", { name: "Language and region" }).focus();
    await page.keyboard.press("ArrowUp");
    for (const name of names.slice(1)) {
      await page.keyboard.press("ArrowDown");
      await page.getByRole("heading", { level: 1, name, exact: true }).waitFor();
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), name);
      if (SHOTS) {
        await page.waitForTimeout(300);
        await shot(`section-${name.replaceAll(" ", "-")}-en-GB`);
      }
    }
    await page.keyboard.press("ArrowDown");
    assert.equal(await settingsNav().locator("[aria-current=page]").textContent(), "About");
  });

  test("a client moved to the bin is shown with its days left, taken out, moved again and erased after the owner check", async () => {
    const id = await ok("create_client");
    await ok("update_client_field", { id, field: "first_name", value: "Wren" });
    await ok("update_client_field", { id, field: "last_name", value: "Hale" });
    await ok("bin_client", { id, restore: false });
    await view("Bin");
    const row = page.locator(".bin-row", { hasText: "Wren Hale" });
    await row.waitFor();
    assert.match(await row.textContent(), /Wren Hale · 30 days left/);
    await shot("bin-en-GB");
    await row.getByRole("button", { name: "Take out of bin" }).click();
    await page.getByRole("status").filter({ hasText: "Wren Hale taken out of the bin." }).waitFor();
    await page.getByText("The bin is empty.").waitFor();
    assert.equal((await ok("client", { id })).fields.first_name, "Wren");

    await ok("bin_client", { id, restore: false });
    await view("Today");
    await view("Bin");
    await row.getByRole("button", { name: "Erase now…" }).click();
    const dialog = page.getByRole("alertdialog");
    assert.equal(await dialog.getByRole("heading").textContent(), "Erase Wren Hale permanently?");
    // A cancelled owner check erases nothing and keeps the dialog.
    assert.equal((await post("/test/prompt", { answers: ["cancel"] })).status, 200);
    await dialog.getByRole("button", { name: "Erase permanently" }).click();
    await dialog.getByRole("alert").waitFor();
    assert.equal((await ok("bin")).clients.length, 1);
    await dialog.getByRole("button", { name: "Erase permanently" }).click();
    await page.getByRole("status").filter({ hasText: "Wren Hale erased." }).waitFor();
    await page.getByText("The bin is empty.").waitFor();
    assert.equal((await ok("bin")).clients.length, 0);
    const asked = await (await fetch(`${server.url}/test/prompt`, { headers: { "x-invoke-key": server.key } })).json();
    assert.ok(asked.asked.length >= 2);

    // The client's entries now read as erased in the activity list.
    await section("History");
    await page.getByRole("group", { name: "Show" }).getByRole("button", { name: "Clients", exact: true }).click();
    await page.getByText("Erased: the content is gone for good").first().waitFor();
    assert.equal(await page.locator(".history-view").getByText("Wren", { exact: false }).count(), 0);
  });

  test("a client field changed is put back from the history", async () => {
    const loaded = await ok("load_sample_data");
    assert.ok(loaded.clients > 0);
    const clients = await ok("clients");
    const client = clients.find((c) => !c.sample) ?? clients[0];
    const before = (await ok("client", { id: client.id })).fields.city;
    await ok("update_client_field", { id: client.id, field: "city", value: "Whitby" });
    await section("Sessions and fees");
    await section("History");
    const entry = page.locator(".change-entry", { hasText: "Changed Town or city" }).first();
    await entry.waitFor();
    assert.match(await entry.textContent(), /Whitby/);
    await shot("history-en-GB");
    await entry.getByRole("button", { name: "Undo this change" }).click();
    await page.locator(".change-entry").first().filter({ hasText: "Changed Town or city" }).waitFor();
    await page.waitForFunction(async () => true);
    const after = (await ok("client", { id: client.id })).fields.city;
    assert.equal(after, before);
  });

  test("the activity list is filtered by each kind chip", async () => {
    await section("History");
    const kinds = ["Clients", "Sessions", "Notes", "Labels", "Exports", "Executors", "Settings", "Web form"];
    const ids = ["clients", "sessions", "notes", "labels", "exports", "executors", "settings", "web_form"];
    for (const [index, name] of kinds.entries()) {
      activityKinds.length = 0;
      const chip = page.getByRole("group", { name: "Show" }).getByRole("button", { name, exact: true });
      await chip.click();
      await page.waitForFunction(() => !document.querySelector(".history-view")?.textContent?.includes("Loading…"));
      assert.deepEqual(activityKinds[0], [ids[index]]);
      assert.equal(await chip.getAttribute("aria-pressed"), "true");
      await chip.click();
    }
    await page.getByRole("button", { name: "Everything", exact: true }).waitFor();
    assert.equal(await page.getByRole("button", { name: "Everything", exact: true }).getAttribute("aria-pressed"), "true");
  });

  test("a note edited twice is restored to its earlier version", async () => {
    const clients = await ok("clients");
    const client = clients.find((c) => c.session_count > 0);
    const [session] = await ok("client_sessions", { contactId: client.id });
    const record = await ok("session", { id: session.id });
    const noteId = record.note.id;
    for (const body of ["First version of the note", "Second version of the note"]) {
      await ok("save_note_draft", { id: noteId, body });
      await ok("commit_note", { id: noteId });
    }
    await section("Language and region");
    await section("History");
    await page.getByRole("group", { name: "Show" }).getByRole("button", { name: "Notes", exact: true }).click();
    const first = page.locator(".change-entry", { hasText: "Note" }).nth(1);
    await first.getByRole("button", { name: "Show this version" }).click();
    await first.getByText("First version of the note").waitFor();
    await first.getByRole("button", { name: "Restore this version" }).click();
    await page.waitForFunction(
      async () => document.querySelectorAll(".change-entry").length > 0 && !document.querySelector(".change-entry button[disabled]"),
    );
    await page.waitForTimeout(300);
    assert.equal((await ok("note", { id: noteId })).body, "First version of the note");
    await page.getByRole("group", { name: "Show" }).getByRole("button", { name: "Notes", exact: true }).click();
  });

  test("a former client moved from the review to the bin, another kept for a year with Undo", async () => {
    await ok("set_retention_months", { months: 1 });
    await view("Review");
    const rows = page.locator(".review-row");
    await rows.first().waitFor();
    const count = await rows.count();
    assert.ok(count >= 2, `clients due: ${count}`);
    const names = [await rows.nth(0).locator(".review-name").textContent(), await rows.nth(1).locator(".review-name").textContent()];
    await shot("review-en-GB");

    await page.getByRole("checkbox", { name: `Choose ${names[0]}` }).check();
    await page.getByRole("button", { name: "Move 1 to bin…" }).click();
    const dialog = page.getByRole("alertdialog");
    assert.equal(await dialog.getByRole("heading").textContent(), "Move 1 client to the bin?");
    await dialog.getByRole("button", { name: "Move 1 to bin" }).click();
    await page.getByRole("status").filter({ hasText: "1 client moved to the bin." }).waitFor();
    await page.getByRole("checkbox", { name: `Choose ${names[0]}` }).waitFor({ state: "detached" });
    assert.ok((await ok("bin")).clients.some((c) => `${c.first_name} ${c.last_name}` === names[0]));

    await page.getByRole("checkbox", { name: `Choose ${names[1]}` }).check();
    await page.getByRole("button", { name: "Keep for another year" }).click();
    await page.getByRole("status").filter({ hasText: "1 client kept for another year." }).waitFor();
    await page.getByRole("button", { name: "Show 1 client kept for another year" }).waitFor();
    await page.getByRole("status").getByRole("button", { name: "Undo" }).click();
    await page.getByRole("checkbox", { name: `Choose ${names[1]}` }).waitFor();
    assert.equal((await ok("retention_review")).kept.length, 0);
    await ok("set_retention_months", { months: 84 });
  });

  test("auto-lock is refused at 0 and 61 and saved at 1", async () => {
    await section("Security");
    const field = page.getByRole("spinbutton", { name: "Lock after" });
    await page.waitForFunction(() => !document.querySelector("input[type=number]")?.hasAttribute("disabled"));
    const stored = await field.inputValue();
    for (const refused of ["0", "61"]) {
      await field.fill(refused);
      await field.press("Enter");
      await page.getByRole("alert").filter({ hasText: "Choose between 1 and 60 minutes." }).waitFor();
      await page.waitForFunction((value) => document.querySelector("input[type=number]")?.value === value, stored);
    }
    await field.fill("1");
    await field.press("Enter");
    await page.getByText("✓ Saved").waitFor();
    assert.equal((await ok("status")).auto_lock_minutes, 1);
    await field.fill("10");
    await field.press("Enter");
    await page.waitForFunction(async () => true);
    await page.getByText("minutes without use").waitFor();
  });

  test("the change log reads Verified after its check", async () => {
    await view("Today");
    await view("Settings");
    await section("Security");
    const row = page.getByRole("group", { name: "Change log" });
    await row.getByText("Verified").waitFor();
    assert.match(await row.textContent(), /\d[\d,]* entries/);
    await shot("security-en-GB");
  });

  test("Back up now turns the backup pill to Up to date", async () => {
    await section("Backups");
    await page.getByRole("button", { name: "Back up now" }).click();
    await page.getByText("Up to date", { exact: true }).waitFor();
    assert.equal((await ok("status")).backup.pending, false);
    await shot("backups-en-GB");
    await section("Storage");
    await page.getByRole("table", { name: "Tables" }).getByText("Change log entries").waitFor();
    await shot("storage-en-GB");
  });

  test("a change of key goes through its dialog, then lock and unlock still work", async () => {
    await section("Security");
    await page.getByRole("button", { name: "Change encryption key…" }).click();
    const dialog = page.getByRole("alertdialog");
    assert.equal(await dialog.getByRole("heading").textContent(), "Change the encryption key?");
    await dialog.getByRole("button", { name: "Change key" }).click();
    await confirmRecoveryKey(page, "Save your new recovery key");
    await lockButton().click();
    await unlockButton().click();
    await lockButton().waitFor();
    assert.equal((await ok("status")).unlocked, true);
  });

  test("English (US) shows the Trash, survives a reload and is stored; system removes it", async () => {
    await section("Language and region");
    await shot("language-en-GB");
    await page.getByRole("combobox", { name: "Language", exact: true }).selectOption("en-US");
    await sidebar().getByRole("button", { name: "Trash", exact: true }).waitFor();
    assert.equal(await page.evaluate(() => window.localStorage.getItem("orrimel.locale")), "en-US");
    await page.reload();
    await unlockButton().click();
    await lockButton().waitFor();
    await sidebar().getByRole("button", { name: "Trash", exact: true }).waitFor();
    await section("Language and region");
    await page.getByRole("combobox", { name: "Language", exact: true }).selectOption("system");
    await sidebar().getByRole("button", { name: "Bin", exact: true }).waitFor();
    assert.equal(await page.evaluate(() => window.localStorage.getItem("orrimel.locale")), null);
  });

  test("the screens in German", async () => {
    await section("Language and region");
    await page.getByRole("combobox", { name: "Language", exact: true }).selectOption("de");
    await page.getByRole("heading", { level: 1, name: "Sprache und Region" }).waitFor();
    await shot("language-de");
    const bereiche = page.getByRole("navigation", { name: "Bereiche der Einstellungen" });
    for (const name of ["Verlauf", "Sicherheit", "Sicherungen", "Labels", "Aufbewahrung und Papierkorb"]) {
      await bereiche.getByRole("button", { name, exact: true }).click();
      await page.getByRole("heading", { level: 1, name, exact: true }).waitFor();
      await page.waitForTimeout(300);
      await shot(`settings-${name.replaceAll(" ", "-")}-de`);
    }
    const seiten = page.getByRole("navigation", { name: "Bereiche", exact: true });
    await seiten.getByRole("button", { name: "Papierkorb", exact: true }).click();
    await page.waitForTimeout(300);
    await shot("bin-de");
    await seiten.getByRole("button", { name: "Prüfung", exact: true }).click();
    await page.waitForTimeout(300);
    await shot("review-de");
    await seiten.getByRole("button", { name: "Einstellungen", exact: true }).click();
    await bereiche.getByRole("button", { name: "Sprache und Region", exact: true }).click();
    await page.getByRole("combobox", { name: "Sprache", exact: true }).selectOption("system");
    await sidebar().getByRole("button", { name: "Bin", exact: true }).waitFor();
    assert.deepEqual(problems, []);
  });
});
