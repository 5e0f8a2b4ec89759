// The export dialog in Chromium through the test host, over the sample
// data: opened from the client record's menu, the suggested password, the
// form's refusals, the save button only for a complete form, the window
// title while open, a cancelled panel and the host's print failure.
// ORRIMEL_SCREENSHOTS=DIR keeps pictures of the dialog in en-GB and French.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";

import { openUnlockedShell } from "./support/host.mjs";

const PASSWORD = /^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){3}$/;
const TITLE = (name) => new RegExp(`^Client record – ${name} – \\d{4}-\\d\\d-\\d\\d at \\d\\d\\.\\d\\d\\.\\d\\d$`);

describe("the export dialog through the test host", () => {
  let shell;
  let page;
  let client;
  const dialog = () => page.locator(".export-overlay").first();
  const panel = () => dialog().locator(".export-panel");
  const saveButton = () => panel().getByRole("button", { name: "Save PDF…" });
  const password = () => panel().getByLabel("Password to open the PDF");

  const openDialog = async () => {
    await page.getByRole("button", { name: "Clients", exact: true }).click();
    const list = page.getByRole("complementary", { name: "Clients" });
    await list.getByRole("button", { name: new RegExp(`^${client.first_name} ${client.last_name}`) }).click();
    const detail = page.locator(".detail-pane");
    await detail.getByRole("heading", { name: `${client.first_name} ${client.last_name}` }).waitFor();
    await detail.getByRole("button", { name: "More actions" }).click();
    await page.getByRole("menuitem", { name: "Export record as PDF…" }).click();
    await dialog().locator(".print-doc").waitFor();
  };

  before(async () => {
    shell = await openUnlockedShell();
    page = shell.page;
    await page.setViewportSize({ width: 1280, height: 860 });
    await shell.call("load_sample_data");
    const clients = await shell.call("clients");
    client = clients.find((row) => row.session_count > 0) ?? clients[0];
  });
  after(async () => shell?.stop());

  test("opens with the suggested password and the file name as the window title", async () => {
    assert.equal(await page.title(), "Orrimel");
    await openDialog();
    const name = `${client.first_name} ${client.last_name}`;
    assert.match(await page.title(), TITLE(name));
    await panel().getByRole("heading", { name: `Export ${name}` }).waitFor();
    assert.equal(await dialog().getAttribute("role"), "dialog");
    assert.match(await password().inputValue(), PASSWORD);
    assert.equal(await password().getAttribute("autocomplete"), "off");
    await panel().getByText("Send the password separately from the PDF", { exact: false }).waitFor();
    await dialog().locator(".print-doc h1", { hasText: `Client record: ${name}` }).waitFor();
    // The document and the title are outside the application's root.
    assert.equal(await page.evaluate(() => document.querySelector("#root .export-overlay") === null), true);

    // New puts a different password of the same form in.
    const first = await password().inputValue();
    await panel().getByRole("button", { name: "New", exact: true }).click();
    assert.notEqual(await password().inputValue(), first);
    assert.match(await password().inputValue(), PASSWORD);
  });

  test("Save PDF… is enabled only when the form is complete", async () => {
    const requester = panel().getByPlaceholder("Who asked for it");
    const recipient = panel().getByPlaceholder("Who will receive it, and how");
    assert.equal(await saveButton().isDisabled(), true);

    // The client link fills the requester with the client's name.
    await panel().getByRole("button", { name: `${client.first_name} ${client.last_name} (the client)` }).click();
    assert.equal(await requester.inputValue(), `${client.first_name} ${client.last_name}`);
    assert.equal(await saveButton().isDisabled(), true);
    await recipient.fill("   ");
    assert.equal(await saveButton().isDisabled(), true);
    await recipient.fill("Dr Lee by secure email");
    assert.equal(await saveButton().isDisabled(), false);
    await dialog().locator(".doc-meta dd", { hasText: "Dr Lee by secure email" }).waitFor();

    // Nine characters after trimming are too few; the tenth makes it.
    const suggested = await password().inputValue();
    await password().fill("  123456789  ");
    assert.equal(await saveButton().isDisabled(), true);
    await panel().getByText("At least 10 characters. The suggested one is safest.").waitFor();
    await password().fill("  1234567890  ");
    assert.equal(await saveButton().isDisabled(), false);
    await password().fill(suggested);

    // "Other" needs a reason typed: spaces alone are not one.
    await panel().getByRole("combobox", { name: "Why it's being exported" }).selectOption("other");
    const reason = panel().getByRole("textbox", { name: "Reason", exact: true });
    assert.equal(await reason.evaluate((element) => element === document.activeElement), true);
    await reason.fill("   ");
    assert.equal(await saveButton().isDisabled(), true);
    await reason.fill("Court order");
    assert.equal(await saveButton().isDisabled(), false);
    await dialog().locator(".doc-meta dd", { hasText: "Court order" }).waitFor();
    await panel().getByRole("combobox", { name: "Why it's being exported" }).selectOption("subjectAccess");
    await requester.fill("");
    assert.equal(await saveButton().isDisabled(), true);
    await requester.fill("The client");
  });

  test("a cancelled panel changes nothing; the host's print failure shows unchanged", async () => {
    if (process.env.ORRIMEL_SCREENSHOTS) {
      await page.screenshot({ path: join(process.env.ORRIMEL_SCREENSHOTS, "export-en-GB.png") });
      await dialog().locator(".doc-session").first().scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(process.env.ORRIMEL_SCREENSHOTS, "export-sessions-en-GB.png") });
    }
    const before = (await shell.call("client_export", { id: client.id })).exports.length;
    await shell.post("/test/panel", { answers: [null] });
    await saveButton().click();
    await panel().getByRole("button", { name: "Save PDF…" }).waitFor();
    assert.equal(await panel().getByRole("alert").count(), 0);

    await shell.post("/test/panel", { answers: [join("/tmp", `orrimel-export-${process.pid}.pdf`)] });
    const typed = await password().inputValue();
    await saveButton().click();
    await panel().getByRole("alert").filter({ hasText: "The PDF couldn't be made" }).waitFor();
    // The form keeps its values and the password stays.
    assert.equal(await password().inputValue(), typed);
    assert.equal(await panel().getByPlaceholder("Who asked for it").inputValue(), "The client");
    assert.equal((await shell.call("client_export", { id: client.id })).exports.length, before);
  });

  test("Close and Escape put the window title back", async () => {
    await panel().getByRole("button", { name: "Close", exact: true }).click();
    await dialog().waitFor({ state: "detached" });
    assert.equal(await page.title(), "Orrimel");

    await openDialog();
    assert.match(await page.title(), TITLE(`${client.first_name} ${client.last_name}`));
    await page.keyboard.press("Escape");
    await dialog().waitFor({ state: "detached" });
    assert.equal(await page.title(), "Orrimel");
  });

  test("the dialog in French", async () => {
    await page.getByRole("navigation", { name: "Sections", exact: true }).getByRole("button", { name: "Settings", exact: true }).click();
    await page.getByRole("navigation", { name: "Settings sections" }).getByRole("button", { name: "Language and region", exact: true }).click();
    await page.getByRole("combobox", { name: "Language", exact: true }).selectOption("fr");
    await page.getByRole("button", { name: "Verrouiller", exact: true }).waitFor();
    await page.getByRole("navigation", { name: "Sections", exact: true }).getByRole("button", { name: "Clients", exact: true }).click();
    const list = page.getByRole("complementary", { name: "Clients" });
    await list.getByRole("button", { name: new RegExp(`^${client.first_name} ${client.last_name}`) }).click();
    const detail = page.locator(".detail-pane");
    await detail.getByRole("heading", { name: `${client.first_name} ${client.last_name}` }).waitFor();
    await detail.getByRole("button", { name: "Autres actions" }).click();
    await page.getByRole("menuitem", { name: "Exporter le dossier en PDF…" }).click();
    await dialog().locator(".print-doc").waitFor();
    assert.equal(await dialog().locator(".print-doc").getAttribute("lang"), "fr");
    await panel().getByRole("button", { name: "Enregistrer le PDF…" }).waitFor();
    assert.notEqual(await page.title(), "Orrimel");
    assert.equal((await page.title()).includes(`${client.first_name} ${client.last_name}`), true);
    if (process.env.ORRIMEL_SCREENSHOTS) {
      await page.screenshot({ path: join(process.env.ORRIMEL_SCREENSHOTS, "export-fr.png") });
    }
    await page.keyboard.press("Escape");
    await dialog().waitFor({ state: "detached" });
    assert.equal(await page.title(), "Orrimel");
  });
});
