// Typing steadily into a session note (a key every 90 to 120 ms, so the
// quiet time that starts a draft save never comes) when the application
// locks without the page asking: sleep, screen lock, a switch of user, the
// idle time, and quitting (SIGTERM to the test host). After unlocking, the
// note holds every character the editor took.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { openUnlockedShell, startHostAndBrowser, setUp } from "./support/host.mjs";

const SENTENCE = "The client spoke about the week at work and the plans for the holidays";

const keyGap = () => 90 + Math.floor(Math.random() * 31);

/** The text of the open session note, or null when no editor is shown. */
const editorText = (page) =>
  page.evaluate(() => document.querySelector('.ProseMirror[aria-label="Session note"]')?.textContent ?? null);

/** Opens a new session of the one client and answers its note's id. */
async function newSessionNote(page, call, clientId) {
  await page.getByRole("button", { name: "Clients", exact: true }).click();
  await page.getByRole("complementary", { name: "Clients" }).getByRole("button", { name: /^Ann Lee/ }).click();
  const before = new Set((await call("client_sessions", { contactId: clientId })).map((row) => row.id));
  await page.locator(".detail-pane").getByRole("button", { name: "New session", exact: true }).click();
  const editor = page.locator('.ProseMirror[aria-label="Session note"]');
  await editor.waitFor();
  const made = (await call("client_sessions", { contactId: clientId })).find((row) => !before.has(row.id));
  await editor.click();
  return (await call("session", { id: made.id })).note.id;
}

/** Types the sentence a key at a time; after `atKey` keys it runs `lock`
 * (without waiting) and goes on typing until `locked()` holds. Answers the
 * last text the editor showed and how many keys went before the lock. */
async function typeThrough(page, lock, locked, atKey = 14) {
  let seen = "";
  let keys = 0;
  let lockStarted = null;
  for (const key of SENTENCE) {
    if (keys === atKey) lockStarted = lock();
    if (await locked()) break;
    await page.keyboard.type(key);
    keys += 1;
    const now = await editorText(page).catch(() => null);
    if (now !== null) seen = now;
    await new Promise((done) => setTimeout(done, keyGap()));
  }
  await lockStarted;
  return { seen, keysBeforeLock: atKey };
}

describe("typing through a lock the page did not ask for", () => {
  let shell;
  let clientId;

  before(async () => {
    shell = await openUnlockedShell();
    clientId = await shell.call("create_client", { firstName: "Ann", lastName: "Lee" });
  });
  after(async () => shell?.stop());

  for (const reason of ["sleep", "screen_locked", "user_switched", "idle"]) {
    test(`the note keeps every character after "${reason}"`, async () => {
      const { page, call, post } = shell;
      const noteId = await newSessionNote(page, call, clientId);
      // The lock screen's one unlock button, whatever this build calls it.
      const unlockButton = page.locator(".lock-card button.primary");
      const { seen, keysBeforeLock } = await typeThrough(
        page,
        async () => assert.equal((await post("/test/lock-signal", { reason })).status, 200),
        async () => (await unlockButton.count()) > 0,
      );
      await unlockButton.waitFor();
      assert.ok(seen.length >= keysBeforeLock, `only "${seen}" reached the editor`);
      await unlockButton.click();
      await page.getByRole("button", { name: "Lock", exact: true }).waitFor();
      const note = await call("note", { id: noteId });
      assert.equal(note.body.trimEnd(), seen.trimEnd());
      assert.deepEqual(shell.problems, []);
    });
  }
});

describe("typing through the test host's quit", () => {
  let first;
  let second;
  after(async () => {
    await second?.stop();
    await first?.stop();
  });

  test("SIGTERM while typing: after a restart and unlock the note keeps every character", async () => {
    first = await startHostAndBrowser();
    const page = await first.browser.newPage();
    await setUp(page, first.server);
    const { ok } = first;
    const clientId = await ok("create_client", { firstName: "Ann", lastName: "Lee" });
    const noteId = await newSessionNote(page, ok, clientId);
    let ended = false;
    void first.host.stopped.then(() => (ended = true));
    const { seen, keysBeforeLock } = await typeThrough(
      page,
      async () => first.host.child.kill("SIGTERM"),
      async () => ended,
    );
    assert.deepEqual(await first.host.stopped, { code: 0, signal: null });
    const last = await editorText(page);
    assert.ok(last === null || last === seen, "the editor took typing after it handed over");
    assert.ok(seen.length >= keysBeforeLock, `only "${seen}" reached the editor`);

    // The same HOME again: the key is in its secret store.
    second = await startHostAndBrowser({ home: first.host.home });
    const unlocked = await second.call("unlock");
    assert.equal(unlocked.status, 200, unlocked.text);
    const note = await second.call("note", { id: noteId });
    assert.equal(note.json.body.trimEnd(), seen.trimEnd());
  });
});
