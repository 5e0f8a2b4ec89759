// The note editor in Chromium with real typing: its shortcuts and typing
// rules, text that looks like Markdown kept as text, and the stored text
// read back into a new editor. The editor runs alone on a harness page
// with a stand-in backend (tests/e2e/support/harness_page.mjs).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { launchChromium, serveHarness } from "./support/harness_page.mjs";

describe("the note editor in Chromium", () => {
  let harness;
  let browser;
  let page;

  before(async () => {
    harness = await serveHarness("editor");
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    harness?.close();
  });

  const stored = async () => {
    await page.waitForTimeout(700);
    const { drafts } = await page.evaluate(() => window.harness.saved());
    return drafts.at(-1);
  };

  test("typed notes are stored in the note form and read back the same", async () => {
    page = await browser.newPage();
    const dialogs = [];
    page.on("dialog", (dialog) => {
      dialogs.push(dialog.type());
      void dialog.dismiss();
    });
    await page.goto(harness.url);
    await page.evaluate(() => window.harness.mount(""));

    const keys = page.keyboard;
    await keys.type("# Plan");
    await keys.press("Enter");
    // "# " and "1. " turn into a heading and a list; undo right after keeps
    // what was typed as text.
    await keys.type("# ");
    await keys.press("Control+z");
    await keys.type("not a heading");
    await keys.press("Enter");
    await keys.type("1. ");
    await keys.press("Control+z");
    await keys.type("not a list");
    await keys.press("Enter");
    await keys.press("Control+b");
    await keys.type("bold");
    await keys.press("Control+b");
    await keys.type(" and ");
    await keys.press("Control+i");
    await keys.type("italic");
    await keys.press("Control+i");
    await keys.press("Enter");
    await keys.press("Control+l");
    await keys.type("item <script>alert(1)</script> & more");
    await keys.press("Enter");
    await keys.press("Enter");
    // "~~x~~" is the typing shortcut of strikethrough.
    await keys.type("  www.example.org ~~x~~");

    const body = await stored();
    assert.equal(
      body,
      "# Plan\n\n\\# not a heading\n\n1\\. not a list\n\n**bold** and *italic*\n\n" +
        "- item &lt;script&gt;alert(1)&lt;/script&gt; &amp; more\n\n&#32; www.example.org ~~x~~\n\n",
    );

    // Ctrl+S commits and opens no dialog of the browser.
    await keys.press("Control+s");
    await page.waitForTimeout(100);
    assert.equal((await page.evaluate(() => window.harness.saved())).commits, 1);
    assert.deepEqual(dialogs, []);

    // A new editor on the stored text shows the same note.
    await page.evaluate((text) => window.harness.mount(text), body);
    const area = page.locator(".ProseMirror");
    assert.equal(await area.locator("h1").count(), 1);
    assert.equal(await area.locator("h1").textContent(), "Plan");
    assert.equal(await area.locator("ol").count(), 0);
    assert.equal(await area.locator("script, a").count(), 0);
    const paragraphs = await area.locator(":scope > p").allTextContents();
    assert.deepEqual(paragraphs.slice(0, 3), ["# not a heading", "1. not a list", "bold and italic"]);
    assert.equal(await area.locator("ul > li").textContent(), "item <script>alert(1)</script> & more");
    assert.equal(paragraphs[3], "  www.example.org x");
    assert.equal(await area.locator("s").textContent(), "x");
    await keys.press("Control+End");
    await keys.type("!");
    assert.equal(await stored(), body + "!");
    await page.close();
  });

  test("leaving the editor saves the draft and then commits", async () => {
    page = await browser.newPage();
    await page.goto(harness.url);
    await page.evaluate(() => window.harness.mount("Started"));
    await page.keyboard.press("End");
    await page.keyboard.type(" and finished");
    await page.evaluate(() => document.querySelector(".ProseMirror").blur());
    await page.waitForTimeout(100);
    const saved = await page.evaluate(() => window.harness.saved());
    assert.deepEqual(saved, { drafts: ["Started and finished"], commits: 1 });
    await page.close();
  });
});
