// The real page in Chromium against the test host, and the host's contract.
// Run by scripts/test-page: node --test tests/e2e/ with ORRIMEL_TEST_HOST set.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { BACKUPS_UNDER_HOME, startHostAndBrowser } from "./support/host.mjs";

describe("the page through the test host", () => {
  let host;
  let server;
  let browser;
  let stop;

  before(async () => {
    ({ host, server, browser, stop } = await startHostAndBrowser());
  });

  after(async () => stop?.());

  test("loads with no console errors, calls app_info and shows the version", async () => {
    const page = await browser.newPage();
    const problems = [];
    const calls = [];
    page.on("console", (message) => {
      if (message.type() === "error") problems.push(message.text());
    });
    page.on("pageerror", (error) => problems.push(String(error)));
    page.on("response", (response) => {
      if (response.status() >= 400) problems.push(`${response.status()} ${response.url()}`);
    });
    page.on("request", (request) => {
      const path = new URL(request.url()).pathname;
      if (path.startsWith("/ipc/")) calls.push(path.slice(5));
    });
    await page.goto(`${server.url}/#key=${server.key}`);
    await page.getByTestId("version").waitFor();
    assert.match(await page.getByTestId("version").textContent(), /^Version 0\.1\.56 \([0-9a-z]+\)$/);
    assert.equal(await page.locator("h1").textContent(), "Orrimel");
    assert.ok(calls.includes("app_info"), `calls: ${calls}`);
    // The font and the icon are served from the origin and used.
    assert.equal(await page.evaluate(() => document.fonts.check('16px "Cormorant Garamond"')), true);
    assert.equal(await page.locator("img.app-icon").evaluate((img) => img.naturalWidth), 256);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("answers 403 without the key and reaches no command", async () => {
    const post = (path, headers, body = "{}") =>
      fetch(server.url + path, { method: "POST", headers: { "content-type": "application/json", ...headers }, body });
    for (const headers of [{}, { "x-invoke-key": "0".repeat(32) }, { "x-invoke-key": server.key.slice(0, 31) }]) {
      assert.equal((await post("/ipc/app_info", headers)).status, 403);
      assert.equal((await post("/test/prompt", headers, '{"answers":["cancel"]}')).status, 403);
    }
    const events = await fetch(`${server.url}/events`);
    assert.equal(events.status, 403);
    const answer = await post("/ipc/app_info", { "x-invoke-key": server.key });
    assert.equal(answer.status, 200);
    assert.equal((await answer.json()).version, process.env.ORRIMEL_VERSION);
    const unknown = await post("/ipc/no_such_command", { "x-invoke-key": server.key });
    assert.equal(unknown.status, 400);
    assert.equal(unknown.headers.get("content-type"), "text/plain; charset=utf-8");
    assert.equal(await unknown.text(), "Command no_such_command not found");
  });

  test("answers the device-owner prompt from its queue", async () => {
    const headers = { "x-invoke-key": server.key, "content-type": "application/json" };
    const queue = (answers) =>
      fetch(`${server.url}/test/prompt`, { method: "POST", headers, body: JSON.stringify({ answers }) });
    const unlock = () => fetch(`${server.url}/ipc/unlock`, { method: "POST", headers, body: "{}" });
    const asked = async () => (await (await fetch(`${server.url}/test/prompt?key=${server.key}`)).json()).asked;

    assert.equal((await queue(["maybe"])).status, 400);
    assert.equal((await queue(["cancel", { fail: "No." }, { unavailable: "No display." }])).status, 200);
    for (let i = 0; i < 3; i++) assert.equal((await unlock()).status, 400);
    assert.equal((await asked()).length, 2);  // an unavailable check shows no prompt

    // A held prompt stays open until released, then approves.
    assert.equal((await queue([{ hold: true }])).status, 200);
    const pending = unlock();
    while ((await asked()).length < 3) await new Promise((resolve) => setTimeout(resolve, 20));
    const release = await fetch(`${server.url}/test/prompt/release`, { method: "POST", headers, body: "" });
    assert.equal(release.status, 200);
    const answer = await pending;
    assert.equal(answer.status, 200, await answer.clone().text());
    assert.equal(await (await fetch(`${server.url}/ipc/lock`, { method: "POST", headers, body: "{}" })).text(), "null");

    const signal = (reason) =>
      fetch(`${server.url}/test/lock-signal`, { method: "POST", headers, body: JSON.stringify({ reason }) });
    assert.equal((await signal("dozing")).status, 400);
    assert.equal((await signal("sleep")).status, 200);
  });

  test("unlocks, then hears locked over the event stream and in the page", async () => {
    const headers = { "x-invoke-key": server.key, "content-type": "application/json" };
    const call = (name, args = {}) =>
      fetch(`${server.url}/ipc/${name}`, { method: "POST", headers, body: JSON.stringify(args) });

    // An event stream from outside, read until the "locked" event.
    const stream = await fetch(`${server.url}/events?key=${server.key}`);
    assert.equal(stream.status, 200);
    assert.equal(stream.headers.get("content-type"), "text/event-stream");
    const reader = stream.body.getReader();
    const eventsUntilLocked = (async () => {
      let text = "";
      for (;;) {
        const { value, done } = await reader.read();
        if (done) return text;
        text += new TextDecoder().decode(value);
        const found = [...text.matchAll(/event: (\S+)\ndata: (.*)\n\n/g)].map((m) => ({ event: m[1], data: JSON.parse(m[2]) }));
        if (found.some((e) => e.event === "locked")) return found;
      }
    })();

    // The page listens through its bridge, which opens a stream of its own.
    const page = await browser.newPage();
    await page.goto(`${server.url}/#key=${server.key}`);
    await page.getByTestId("version").waitFor();
    await page.evaluate(async () => {
      window.heard = [];
      await window.__ORRIMEL_BRIDGE__.listen("locked", (e) => window.heard.push(e.payload));
      // Give the page's stream time to open.
      await new Promise((resolve) => setTimeout(resolve, 200));
    });

    const unlocked = await call("unlock");
    assert.equal(unlocked.status, 200, await unlocked.clone().text());

    const signal = await fetch(`${server.url}/test/lock-signal`, {
      method: "POST",
      headers,
      body: JSON.stringify({ reason: "screen_locked" }),
    });
    assert.equal(signal.status, 200);
    // The page is asked for its handover first (the page here answers it).
    const heard = await eventsUntilLocked;
    assert.equal(heard[0].event, "locking");
    assert.equal(typeof heard[0].data, "number");
    assert.deepEqual(heard.at(-1), { event: "locked", data: "screen_locked" });
    await reader.cancel();
    await page.waitForFunction(() => window.heard.length === 1);
    assert.deepEqual(await page.evaluate(() => window.heard), ["screen_locked"]);
    assert.equal(await (await call("lock")).text(), "null");
    await page.close();
  });

  test("locks on SIGTERM, then stops", async () => {
    const headers = { "x-invoke-key": server.key, "content-type": "application/json" };
    const unlocked = await fetch(`${server.url}/ipc/unlock`, { method: "POST", headers, body: "{}" });
    assert.equal(unlocked.status, 200, await unlocked.clone().text());
    const stream = await fetch(`${server.url}/events?key=${server.key}`);
    const reader = stream.body.getReader();
    let text = "";
    await reader.read();  // the stream's opening comment
    host.child.kill("SIGTERM");
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      text += new TextDecoder().decode(value);
    }
    assert.match(text, /event: locked\ndata: null\n\n/);
    assert.deepEqual(await host.stopped, { code: 0, signal: null });
  });
});

describe("the lock, recovery-key and restore screens", () => {
  let host;
  let server;
  let browser;
  let stop;
  let page;
  const problems = [];

  const headers = () => ({ "x-invoke-key": server.key, "content-type": "application/json" });
  const call = async (name, args = {}) => {
    const answer = await fetch(`${server.url}/ipc/${name}`, { method: "POST", headers: headers(), body: JSON.stringify(args) });
    const text = await answer.text();
    return { status: answer.status, text, json: answer.status === 200 ? JSON.parse(text) : null };
  };
  const backupsFolder = () => join(host.home, ...BACKUPS_UNDER_HOME);
  const lead = () => page.getByTestId("lock-lead");
  const lockButton = () => page.getByRole("button", { name: "Lock", exact: true });
  const unlockButton = () => page.getByRole("button", { name: "Unlock with your password" });

  async function lockFromShell() {
    await lockButton().click();
    await unlockButton().waitFor();
    assert.equal(await lead().textContent(), "Your client records are locked.");
  }

  async function openRestorePanel() {
    await page.getByRole("button", { name: "Restore from a backup" }).click();
    await page.getByRole("heading", { name: "Restore from a backup" }).waitFor();
  }

  before(async () => {
    ({ host, server, browser, stop } = await startHostAndBrowser({ cloudDrive: true }));
    page = await browser.newPage();
    page.on("pageerror", (error) => problems.push(String(error)));
    page.on("console", (message) => {
      // The browser logs every refused command; those are the failures tested here.
      if (message.type() === "error" && !/status of 400/.test(message.text())) problems.push(message.text());
    });
    await page.goto(`${server.url}/#key=${server.key}`);
  });

  after(async () => stop?.());

  test("first run: set up, confirm the recovery key, lock and unlock again", async () => {
    const setUp = page.getByRole("button", { name: "Set up with your password" });
    await setUp.waitFor();
    assert.equal(await lead().textContent(), "Set up your encrypted notes, or restore them from a backup.");
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Set up with your password");
    assert.equal(await page.getByRole("button", { name: "Use recovery key" }).count(), 0);
    assert.equal(await page.getByRole("button", { name: "Restore from a backup" }).count(), 1);

    // With no database yet, a restore needs the recovery key.
    await openRestorePanel();
    const none = page.getByTestId("no-backups");
    await none.waitFor();
    assert.equal(await none.textContent(), "No backups in the backup folder yet. You can still choose a backup file.");
    assert.equal(await page.getByText("(only needed on a new computer)").count(), 0);
    const restoreThis = page.getByRole("button", { name: "Restore this backup" });
    assert.equal(await restoreThis.isDisabled(), true);
    await page.getByTestId("restore-file").setInputFiles({ name: "a.ombackup", mimeType: "application/octet-stream", buffer: Buffer.from("x") });
    await page.getByRole("radio", { name: /a\.ombackup/ }).waitFor();
    assert.equal(await restoreThis.isDisabled(), true);
    await page.getByLabel("Recovery key").fill("  ");
    assert.equal(await restoreThis.isDisabled(), true);
    await page.getByLabel("Recovery key").fill("ABCD");
    assert.equal(await restoreThis.isEnabled(), true);
    await page.getByRole("button", { name: "Cancel" }).click();

    await setUp.click();
    await page.getByRole("heading", { name: "Save your recovery key" }).waitFor();
    const key = await page.getByTestId("recovery-key").textContent();
    assert.match(key, /^[0-9A-Z]{4}(-[0-9A-Z]{1,4})+$/);
    assert.equal(await page.getByRole("button", { name: "Lock" }).count(), 0, "the shell waits for the confirmation");

    const field = page.getByLabel("To confirm you've saved it, type the last 3 characters");
    assert.equal(await field.getAttribute("maxlength"), "6");
    const saved = page.getByRole("button", { name: "I've saved it" });
    await field.fill("  ");
    assert.equal(await saved.isDisabled(), true);
    const wrong = key.slice(-3) === "000" ? "111" : "000";
    await field.fill(wrong);
    await saved.click();
    await page.getByRole("alert").waitFor();
    assert.equal(await page.getByRole("alert").textContent(), "Those characters don't match the end of the recovery key.");

    // Lower case is sent as typed; the backend normalises it.
    await field.fill(key.slice(-3).toLowerCase());
    await saved.click();
    await lockButton().waitFor();
    assert.equal(await page.locator(".brand").textContent(), "Orrimel");
    assert.equal((await call("status")).json.recovery_key_confirmed, true);

    await lockFromShell();
    assert.equal((await call("status")).json.unlocked, false);
    await unlockButton().click();
    await lockButton().waitFor();
    assert.equal((await call("status")).json.unlocked, true);
  });

  test("the locked event shows the lock screen with the reason", async () => {
    for (const [reason, text] of [
      ["sleep", "Locked because your computer went to sleep."],
      ["screen_locked", "Locked because your screen locked."],
      ["user_switched", "Locked because you switched user."],
    ]) {
      if ((await lockButton().count()) === 0) {
        await unlockButton().click();
        await lockButton().waitFor();
      }
      const played = await fetch(`${server.url}/test/lock-signal`, {
        method: "POST",
        headers: headers(),
        body: JSON.stringify({ reason }),
      });
      assert.equal(played.status, 200);
      await unlockButton().waitFor();
      assert.equal(await lead().textContent(), text);
    }
    // An unlock clears the reason; the next lock from the shell has none.
    await unlockButton().click();
    await lockFromShell();
  });

  test("a wrong recovery key shows the backend's text and stays on the lock screen", async () => {
    await page.getByRole("button", { name: "Use recovery key" }).click();
    const field = page.getByLabel("Recovery key");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("placeholder")), "XXXX-XXXX-XXXX-…");
    const submit = page.getByRole("button", { name: "Unlock with recovery key" });
    assert.equal(await submit.isDisabled(), true);
    for (const typed of ["not a key", "0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000"]) {
      const expected = await call("unlock_with_recovery_key", { recoveryKey: typed });
      assert.equal(expected.status, 400);
      await field.fill(typed);
      await submit.click();
      await page.getByRole("alert").filter({ hasText: expected.text }).waitFor();
      assert.equal(await page.getByRole("alert").textContent(), expected.text);
    }
    assert.equal((await call("status")).json.unlocked, false);
    await page.getByRole("button", { name: "Use your password instead" }).click();
    await unlockButton().waitFor();
  });

  test("restores from a listed backup", async () => {
    await unlockButton().click();
    await lockButton().waitFor();
    const made = await call("backup_now");
    assert.equal(made.status, 200, made.text);
    await lockFromShell();

    await openRestorePanel();
    const rows = page.getByRole("radiogroup", { name: "Backups" }).getByRole("radio");
    await rows.first().waitFor();
    const listed = (await call("backups")).json;  // locking backs up too
    assert.ok(listed.length >= 1);
    assert.equal(await rows.count(), listed.length);
    assert.equal(await rows.first().isChecked(), true, "the newest backup is chosen");
    assert.equal(await page.getByText("(only needed on a new computer)").count(), 1);
    await page.getByRole("button", { name: "Restore this backup" }).click();
    await lockButton().waitFor();
    assert.equal((await call("status")).json.unlocked, true);
    const restored = await call("overview");
    assert.equal(restored.status, 200, restored.text);
  });

  test("restores from a chosen file whose name has spaces and letters beyond ASCII", async () => {
    const backup = readdirSync(backupsFolder()).find((file) => file.endsWith(".ombackup"));
    const bytes = readFileSync(join(backupsFolder(), backup));
    const name = "Copie de sûreté – Zoë 日本.orrimel";
    await lockFromShell();
    await openRestorePanel();
    await page.getByRole("radiogroup", { name: "Backups" }).waitFor();

    const sent = [];
    page.on("request", (request) => {
      if (new URL(request.url()).pathname === "/ipc/restore_file") sent.push(request.headers());
    });
    await page.getByTestId("restore-file").setInputFiles({ name, mimeType: "application/octet-stream", buffer: bytes });
    const fileRow = page.getByRole("radio", { name: new RegExp(name) });
    await fileRow.waitFor();
    assert.equal(await fileRow.isChecked(), true);

    // Choosing a listed backup drops the file; choosing the file again brings its row back.
    await page.getByRole("radio").nth(1).check();
    assert.equal(await page.getByRole("radio", { name: new RegExp(name) }).count(), 0);
    await page.getByTestId("restore-file").setInputFiles({ name, mimeType: "application/octet-stream", buffer: bytes });
    await fileRow.waitFor();
    assert.equal(await fileRow.isChecked(), true);

    await page.getByRole("button", { name: "Restore this backup" }).click();
    await lockButton().waitFor();
    assert.equal(sent.length, 1);
    assert.equal(sent[0]["x-file-name"], encodeURIComponent(name));
    assert.equal(sent[0]["x-recovery-key"], undefined, "no key was typed");
    const history = await call("activity", { kinds: ["settings"], before: null, limit: null });
    assert.equal(history.status, 200, history.text);
    assert.ok(history.text.includes(JSON.stringify(name).slice(1, -1)), history.text.slice(0, 2000));
  });

  test("a restore that fails shows the backend's text under the panel", async () => {
    await lockFromShell();
    await openRestorePanel();
    await page.getByRole("radiogroup", { name: "Backups" }).waitFor();
    await page.getByTestId("restore-file").setInputFiles({ name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("not a backup") });
    await page.getByRole("button", { name: "Restore this backup" }).click();
    const alert = page.getByRole("alert");
    await alert.waitFor();
    assert.notEqual((await alert.textContent()).trim(), "");
    assert.equal(await page.getByRole("button", { name: "Restore this backup" }).isEnabled(), true);
    await page.getByRole("button", { name: "Cancel" }).click();
    await unlockButton().waitFor();
    assert.deepEqual(problems, []);
  });
});

describe("the application shell", () => {
  let server;
  let browser;
  let stop;
  let page;
  const problems = [];
  const stillHere = [];

  const headers = () => ({ "x-invoke-key": server.key, "content-type": "application/json" });
  const post = (path, body) => fetch(`${server.url}${path}`, { method: "POST", headers: headers(), body: JSON.stringify(body) });
  const lockButton = () => page.getByRole("button", { name: "Lock", exact: true });
  const unlockButton = () => page.getByRole("button", { name: "Unlock with your password" });
  const sidebar = () => page.getByRole("navigation", { name: "Sections", exact: true });
  const currentView = () => page.locator("main [data-view]:not([hidden])").getAttribute("data-view");

  before(async () => {
    ({ server, browser, stop } = await startHostAndBrowser());
    page = await browser.newPage();
    page.on("pageerror", (error) => problems.push(String(error)));
    page.on("console", (message) => {
      if (message.type() === "error" && !/status of 400/.test(message.text())) problems.push(message.text());
    });
    page.on("request", (request) => {
      if (request.url().endsWith("/ipc/still_here")) stillHere.push(Date.now());
    });
    await page.clock.install();
    await page.goto(`${server.url}/#key=${server.key}`);

    await page.getByRole("button", { name: "Set up with your password" }).click();
    await page.getByRole("heading", { name: "Save your recovery key" }).waitFor();
    const key = await page.getByTestId("recovery-key").textContent();
    await page.getByLabel("To confirm you've saved it, type the last 3 characters").fill(key.slice(-3));
    await page.getByRole("button", { name: "I've saved it" }).click();
    await lockButton().waitFor();
  });

  after(async () => stop?.());

  test("starts on today, lists the six views in order and marks the current one", async () => {
    const views = sidebar().locator("[data-nav]");
    assert.deepEqual(await views.allTextContents(), ["Today", "Clients", "Search", "Review", "Settings", "Bin"]);
    assert.equal(await currentView(), "today");
    assert.deepEqual(await sidebar().locator("[aria-current]").allTextContents(), ["Today"]);
    for (const [name, view] of [["Clients", "clients"], ["Review", "review"], ["Settings", "settings"], ["Bin", "bin"], ["Today", "today"]]) {
      await sidebar().getByRole("button", { name, exact: true }).click();
      assert.equal(await currentView(), view);
      assert.deepEqual(await sidebar().locator("[aria-current=page]").allTextContents(), [name]);
    }
    assert.equal(await sidebar().getByRole("button", { name: "Search", exact: true }).getAttribute("title"), "Search (Ctrl+K)");
    // The new-client button shows its shortcut as this system writes it.
    await sidebar().getByRole("button", { name: "New client" }).focus();
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Tab");
    await page.getByRole("tooltip").waitFor();
    assert.equal(await page.getByRole("tooltip").textContent(), "New clientCtrl+Shift+N");
    assert.equal(await currentView(), "today");
  });

  test("Ctrl+K opens the search from anywhere; Super+K does nothing", async () => {
    await sidebar().getByRole("button", { name: "Review", exact: true }).click();
    await page.locator("main").click();
    await page.keyboard.press("Meta+K");
    assert.equal(await currentView(), "review");
    await page.keyboard.press("Control+K");
    assert.equal(await currentView(), "search");
    assert.deepEqual(await sidebar().locator("[aria-current=page]").allTextContents(), ["Search"]);
  });

  test("the heartbeat sends still_here at most every 15 seconds", async () => {
    const move = async (steps) => {
      for (let i = 0; i < steps; i++) await page.mouse.move(300 + (i % 50), 300 + (i % 30));
    };
    // The page's clock stands still but for the steps taken here, so the
    // test's own pace does not count.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 20000);
    // Calls still on their way from earlier input are not counted.
    await page.waitForTimeout(300);
    stillHere.length = 0;
    await move(40);
    await page.waitForTimeout(100);
    assert.equal(stillHere.length, 1);
    await page.clock.fastForward(14999);
    await move(40);
    await page.waitForTimeout(100);
    assert.equal(stillHere.length, 1);
    await page.clock.fastForward(1);
    await move(40);
    await page.waitForTimeout(100);
    assert.equal(stillHere.length, 2);
    await page.clock.resume();
  });

  test("the lock button locks; an idle lock names the minutes", async () => {
    await lockButton().click();
    await unlockButton().waitFor();
    assert.equal((await (await post("/ipc/status", {})).json()).unlocked, false);
    await unlockButton().click();
    await lockButton().waitFor();
    // Every unlock starts on today.
    assert.equal(await currentView(), "today");

    assert.equal((await post("/test/lock-signal", { reason: "idle" })).status, 200);
    await unlockButton().waitFor();
    assert.equal(await page.getByTestId("lock-lead").textContent(), "Locked after 10 minutes without use.");
  });

  test("a stored choice of en-US shows the Trash after a reload", async () => {
    await page.evaluate(() => window.localStorage.setItem("orrimel.locale", "en-US"));
    await page.reload();
    await unlockButton().click();
    await lockButton().waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), "en-US");
    assert.equal(await sidebar().getByRole("button", { name: "Trash", exact: true }).count(), 1);
    assert.equal(await sidebar().getByRole("button", { name: "Bin", exact: true }).count(), 0);
    await page.evaluate(() => window.localStorage.removeItem("orrimel.locale"));
    assert.deepEqual(problems, []);
  });
});
