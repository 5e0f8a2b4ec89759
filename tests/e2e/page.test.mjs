// The real page in Chromium against the test host, and the host's contract.
// Run by scripts/test-page: node --test tests/e2e/ with ORRIMEL_TEST_HOST set.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

const require = createRequire(new URL("../../ui/package.json", import.meta.url));
const { chromium } = require("playwright-core");

const HOST = process.env.ORRIMEL_TEST_HOST;
if (!HOST) throw new Error("ORRIMEL_TEST_HOST must name the orrimel-test-host program");

function startHost() {
  const home = mkdtempSync(join(tmpdir(), "orrimel-e2e-"));
  const child = spawn(HOST, ["--home", home], { stdio: ["ignore", "pipe", "inherit"] });
  const ready = new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const line = /^READY (\S+) ([0-9a-f]{32})$/m.exec(out);
      if (line) resolve({ url: line[1], key: line[2] });
    });
    child.on("exit", (code) => reject(new Error(`the test host ended early (${code})`)));
  });
  const stopped = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return { child, home, ready, stopped };
}

describe("the page through the test host", () => {
  let host;
  let server;
  let browser;

  before(async () => {
    host = startHost();
    server = await host.ready;
    browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      args: ["--no-sandbox", "--disable-gpu"],
    });
  });

  after(async () => {
    await browser?.close();
    if (host.child.exitCode === null) host.child.kill("SIGTERM");
    await host.stopped;
    rmSync(host.home, { recursive: true, force: true });
  });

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
    assert.equal(await page.getByTestId("version").textContent(), "0.1.56");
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
    assert.equal((await answer.json()).version, "0.1.56");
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
    assert.equal((await signal("idle")).status, 400);
    assert.equal((await signal("sleep")).status, 200);
  });

  test("unlocks, then hears locked over the event stream and in the page", async () => {
    const headers = { "x-invoke-key": server.key, "content-type": "application/json" };
    const call = (name, args = {}) =>
      fetch(`${server.url}/ipc/${name}`, { method: "POST", headers, body: JSON.stringify(args) });

    // An event stream from outside, read until the first event.
    const stream = await fetch(`${server.url}/events?key=${server.key}`);
    assert.equal(stream.status, 200);
    assert.equal(stream.headers.get("content-type"), "text/event-stream");
    const reader = stream.body.getReader();
    const firstEvent = (async () => {
      let text = "";
      for (;;) {
        const { value, done } = await reader.read();
        if (done) return text;
        text += new TextDecoder().decode(value);
        const found = /event: (\S+)\ndata: (.*)\n\n/.exec(text);
        if (found) return { event: found[1], data: JSON.parse(found[2]) };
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
    assert.deepEqual(await firstEvent, { event: "locked", data: "screen_locked" });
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
