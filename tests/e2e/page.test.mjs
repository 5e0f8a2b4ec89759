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

  test("queues prompt answers and refuses malformed ones", async () => {
    const headers = { "x-invoke-key": server.key, "content-type": "application/json" };
    const queue = (answers) =>
      fetch(`${server.url}/test/prompt`, { method: "POST", headers, body: JSON.stringify({ answers }) });
    assert.equal((await queue(["approve", "cancel", { fail: "No." }, { unavailable: "x" }, { hold: true }])).status, 200);
    assert.equal((await queue(["maybe"])).status, 400);
    const asked = await fetch(`${server.url}/test/prompt?key=${server.key}`);
    assert.deepEqual(await asked.json(), { asked: [] });
    const release = await fetch(`${server.url}/test/prompt/release`, { method: "POST", headers, body: "" });
    assert.equal(release.status, 200);
    const signal = (reason) =>
      fetch(`${server.url}/test/lock-signal`, { method: "POST", headers, body: JSON.stringify({ reason }) });
    assert.equal((await signal("sleep")).status, 200);
    assert.equal((await signal("idle")).status, 400);
  });

  test("stops on SIGTERM", async () => {
    host.child.kill("SIGTERM");
    assert.deepEqual(await host.stopped, { code: 0, signal: null });
  });
});
