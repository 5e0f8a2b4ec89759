// The executors' section of the settings in Chromium through the test host:
// a list set up from the page with the folder panel's answer injected, its
// file written into the cloud-drive folder, its password shown after the
// owner check, and a client change seen in the log.
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { BACKUPS_UNDER_HOME, setUp, startHostAndBrowser } from "./support/host.mjs";

const SHOTS = process.env.ORRIMEL_SCREENSHOTS;
const ICLOUD_UNDER_HOME = BACKUPS_UNDER_HOME.slice(0, -1);
// Two passes of the 4-second refresh, one poll of the section and room for a
// busy machine.
const TWO_PASSES_MS = 8000 + 5000 + 7000;

describe("the executors' section", () => {
  let host;
  let server;
  let browser;
  let stop;
  let ok;
  let post;
  let page;
  const problems = [];

  const settingsNav = () => page.getByRole("navigation", { name: "Settings sections" });
  const shot = async (name) => {
    if (!SHOTS) return;
    mkdirSync(SHOTS, { recursive: true });
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(SHOTS, `${name}.png`) });
    // And the lower part of the section.
    await page.evaluate(() => document.querySelector(".settings-area")?.scrollTo({ top: 1e6 }));
    await page.waitForTimeout(200);
    await page.screenshot({ path: join(SHOTS, `${name}-end.png`) });
    await page.evaluate(() => document.querySelector(".settings-area")?.scrollTo({ top: 0 }));
  };
  const logRows = () => page.locator(".executor-log tbody tr");

  before(async () => {
    ({ host, server, browser, stop, ok, post } = await startHostAndBrowser({ cloudDrive: true }));
    page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
    page.on("pageerror", (error) => problems.push(String(error)));
    page.on("console", (message) => {
      if (message.type() === "error" && !/status of 400/.test(message.text())) problems.push(message.text());
    });
    await setUp(page, server);
  });

  after(async () => stop?.());

  test("a list set up end to end, its password shown, and a client change written within two passes", async () => {
    const label = await ok("create_label", { name: "Current clients", appliesTo: "contact" });
    const client = await ok("create_client", { firstName: "Ann", lastName: "Ng" });
    await ok("set_client_label", { contactId: client, labelId: label.id, on: true });
    const folder = join(host.home, ...ICLOUD_UNDER_HOME, "Executors", "For Bo");
    mkdirSync(folder, { recursive: true });

    await page.getByRole("navigation", { name: "Sections", exact: true }).getByRole("button", { name: "Settings", exact: true }).click();
    await settingsNav().getByRole("button", { name: "Professional executors", exact: true }).click();
    await page.getByText("No executors yet.").waitFor();

    // No list has a folder, so the service changes without a dialog.
    await page.getByRole("radio", { name: "iCloud Drive" }).click();
    await page.getByRole("button", { name: "Update all now" }).waitFor();
    const ticked = () =>
      [...document.querySelectorAll(".executor-labels label")].some(
        (box) => box.textContent === "Current clients" && box.querySelector("input").checked,
      );
    if (!(await page.evaluate(ticked))) await page.getByRole("checkbox", { name: "Current clients" }).click();
    await page.waitForFunction(ticked);

    // The new list opens the folder panel at once; the host answers it.
    assert.equal((await post("/test/panel", { answers: [folder] })).status, 200);
    await page.getByRole("textbox", { name: "New executor's name" }).fill("Bo Lind");
    await page.getByRole("button", { name: "Add executor with a new list" }).click();
    const row = page.locator(".executor-list", { hasText: "Bo Lind" });
    await row.getByRole("button", { name: "iCloud Drive › Executors › For Bo" }).waitFor();
    await row.getByText(/^Updated today at .+, 1 client$/).waitFor({ timeout: TWO_PASSES_MS });
    await row.getByRole("button", { name: "Show the list in the file manager" }).waitFor();
    const status = await ok("executor_status");
    assert.equal(status.lists.length, 1);
    assert.ok(existsSync(join(folder, status.lists[0].file_name)), "the list file is in the chosen folder");

    // Someone added and renamed from their chip.
    await row.getByRole("button", { name: "Add someone…" }).click();
    await row.getByRole("textbox", { name: "Name of the executor to add to this list" }).fill("Cy");
    await row.getByRole("button", { name: "Add", exact: true }).click();
    await row.getByRole("button", { name: "More for Cy" }).click();
    await page.getByRole("menuitem", { name: "Rename…" }).click();
    await row.getByRole("textbox", { name: "Executor's name" }).fill("Cy Moss");
    await row.getByRole("button", { name: "Save", exact: true }).click();
    await row.getByText("Bo Lind and Cy Moss").waitFor();

    // The password after the owner check.
    await row.getByRole("button", { name: "Password…" }).click();
    const password = row.getByRole("textbox", { name: "Password for the list of Bo Lind and Cy Moss" });
    await password.waitFor();
    assert.match(await password.inputValue(), /^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){3}$/);
    const asked = await (await fetch(`${server.url}/test/prompt`, { headers: { "x-invoke-key": server.key } })).json();
    assert.equal(asked.asked.at(-1), "show this contact list's password");
    await shot("executors-en-GB");
    await row.getByRole("button", { name: "Hide" }).click();
    await password.waitFor({ state: "detached" });

    // A client change: a new "written" row within two passes.
    // First the write that follows the new executor and the rename.
    await logRows().filter({ hasText: "Bo Lind and Cy Moss" }).first().waitFor({ timeout: TWO_PASSES_MS });
    const written = () => logRows().filter({ hasText: "List saved, 1 client" }).count();
    const was = await written();
    await ok("update_client_field", { id: client, field: "mobile", value: "07700 900123" });
    const deadline = Date.now() + TWO_PASSES_MS;
    while ((await written()) <= was && Date.now() < deadline) await page.waitForTimeout(250);
    assert.ok((await written()) > was, "a new row of the list saved");
    assert.ok((await logRows().count()) <= 10);
    assert.deepEqual(problems, []);
  });

  test("the section in German", async () => {
    await settingsNav().getByRole("button", { name: "Language and region", exact: true }).click();
    await page.getByRole("combobox", { name: "Language", exact: true }).selectOption("de");
    const bereiche = page.getByRole("navigation", { name: "Bereiche der Einstellungen" });
    await bereiche.getByRole("button", { name: "Notfallvertretungen", exact: true }).click();
    await page.getByRole("heading", { level: 2, name: "Notfallvertretungen und ihre Listen" }).waitFor();
    await page.locator(".executor-list").first().waitFor();
    await shot("executors-de");
    await bereiche.getByRole("button", { name: "Sprache und Region", exact: true }).click();
    await page.getByRole("combobox", { name: "Sprache", exact: true }).selectOption("system");
    assert.deepEqual(problems, []);
  });

  test("a new password through its dialog, then the list removed with its file", async () => {
    await settingsNav().getByRole("button", { name: "Professional executors", exact: true }).click();
    const row = page.locator(".executor-list", { hasText: "Bo Lind" });
    const status = await ok("executor_status");
    const file = join(host.home, ...ICLOUD_UNDER_HOME, "Executors", "For Bo", status.lists[0].file_name);
    await row.getByRole("button", { name: "More for the list of Bo Lind and Cy Moss" }).click();
    await page.getByRole("menuitem", { name: "New password…" }).click();
    let dialog = page.getByRole("alertdialog");
    assert.equal(await dialog.getByRole("heading").textContent(), "New password for the list of Bo Lind and Cy Moss?");
    await dialog.getByRole("button", { name: "Make new password" }).click();
    await dialog.waitFor({ state: "detached" });
    const shown = await row.getByRole("textbox", { name: "Password for the list of Bo Lind and Cy Moss" }).inputValue();
    assert.equal(shown, await ok("executor_password", { id: status.lists[0].id }));

    await row.getByRole("button", { name: "More for the list of Bo Lind and Cy Moss" }).click();
    await page.getByRole("menuitem", { name: "Remove list…" }).click();
    dialog = page.getByRole("alertdialog");
    await dialog.getByText(/its executors are removed/).waitFor();
    await dialog.getByRole("button", { name: "Remove list" }).click();
    await dialog.waitFor({ state: "detached" });
    await page.getByText("No executors yet.").waitFor();
    await logRows().filter({ hasText: "List removed from the folder" }).first().waitFor();
    assert.equal(existsSync(file), false, "the list file is gone from its folder");
    assert.equal(await page.getByRole("textbox", { name: /^Password for/ }).count(), 0);
  });
});
