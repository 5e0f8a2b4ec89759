// The search view in Chromium through the test host, over the sample data.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { openUnlockedShell } from "./support/host.mjs";

describe("search through the test host", () => {
  let shell;
  let page;
  const currentView = () => page.locator("main [data-view]:not([hidden])").getAttribute("data-view");
  const searchView = () => page.locator("[data-view=search]");

  before(async () => {
    shell = await openUnlockedShell();
    page = shell.page;
    await shell.call("load_sample_data");
    // A note holding raw HTML, as no editor of ours writes it.
    const client = await shell.call("create_client", { firstName: null, lastName: null });
    await shell.call("update_client_field", { id: client, field: "first_name", value: "Zed" });
    const note = await shell.call("create_general_note", { client });
    await shell.call("save_note_draft", { id: note, body: '<img src="x" onerror="alert(1)"> zebrafish <script>alert(2)</script>' });
  });
  after(async () => shell?.stop());

  test("finds clients and notes, marks the words and opens what is chosen", async () => {
    await page.keyboard.press("Control+K");
    assert.equal(await currentView(), "search");
    const input = searchView().getByRole("searchbox", { name: "Search names, emails and notes" });
    assert.equal(await input.evaluate((element) => element === document.activeElement), true);
    await input.fill("adrian");
    const clients = searchView().getByRole("region", { name: "Clients found" });
    await clients.waitFor();
    assert.match(await clients.getByRole("button").first().textContent(), /Adrian/);

    await input.fill("protective factors");
    const notes = searchView().getByRole("region", { name: "Session notes found" });
    // The answer to the earlier words stays (its snippets cut for the words
    // typed now) until the new answer comes: the Adrian notes without these
    // words go.
    await notes.getByRole("button", { name: /Booked for Adrian/ }).waitFor({ state: "detached" });
    assert.match(await notes.getByRole("heading").textContent(), /^Session notes · newest \d+$/);
    const hit = notes.getByRole("button").first();
    assert.deepEqual(await hit.locator("mark").allTextContents(), ["protective", "factors"]);
    await hit.click();
    assert.equal(await currentView(), "clients");
  });

  test("shows a note's raw HTML as its text", async () => {
    await page.keyboard.press("Control+K");
    const input = searchView().getByRole("searchbox");
    await input.fill("zebrafish");
    const notes = searchView().getByRole("region", { name: "Session notes found" });
    const hit = notes.getByRole("button", { name: /zebrafish/ });
    await hit.waitFor();
    assert.equal(await notes.getByRole("button").count(), 1);
    assert.match(await hit.textContent(), /<img src="x" onerror="alert\(1\)"> zebrafish <script>alert\(2\)<\/script>/);
    assert.equal(await page.locator("main img, main script").count(), 0);
    assert.match(await hit.textContent(), /^Note/);
    assert.deepEqual(shell.problems, []);
  });

  test("says when nothing is found", async () => {
    const input = searchView().getByRole("searchbox");
    await input.fill("  qqqzzz ");
    await searchView().getByText("Nothing found for “qqqzzz”. Try fewer or different words.").waitFor();
  });
});
