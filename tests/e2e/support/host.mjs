// Starting the test host and a browser for a group of browser tests (and
// for the page benchmarks that run against the host), and the first-run
// setup of the page.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { launchChromium } from "./harness_page.mjs";

const HOST = process.env.ORRIMEL_TEST_HOST;
if (!HOST) throw new Error("ORRIMEL_TEST_HOST must name the orrimel-test-host program");

/** Where the backups go under the host's HOME. */
export const BACKUPS_UNDER_HOME = ["Library", "Mobile Documents", "com~apple~CloudDocs", "Orrimel Backups"];

function startHost({ cloudDrive = false, home: given = null } = {}) {
  const home = given ?? mkdtempSync(join(tmpdir(), "orrimel-e2e-"));
  if (cloudDrive) mkdirSync(join(home, ...BACKUPS_UNDER_HOME.slice(0, -1)), { recursive: true });
  // en-GB whatever the machine is set to.
  const env = { ...process.env, LANG: "en_GB.UTF-8" };
  for (const name of ["LANGUAGE", "LC_ALL", "LC_MESSAGES"]) delete env[name];
  const child = spawn(HOST, ["--home", home], { stdio: ["ignore", "pipe", "inherit"], env });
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
  return { child, home, ready, stopped, ownHome: given === null };
}

/** A host and a browser; stop() ends both and removes the host's HOME
 * unless it was given (`home`: a HOME an earlier host used). */
export async function startHostAndBrowser(options) {
  const host = startHost(options);
  const server = await host.ready;
  const browser = await launchChromium();
  const stop = async () => {
    await browser.close();
    if (host.child.exitCode === null) host.child.kill("SIGTERM");
    await host.stopped;
    if (host.ownHome) rmSync(host.home, { recursive: true, force: true });
  };
  /** Runs a command from outside the page: {status, json, text}. */
  const call = async (name, args = {}) => {
    const response = await fetch(`${server.url}/ipc/${name}`, {
      method: "POST",
      headers: { "x-invoke-key": server.key, "content-type": "application/json" },
      body: JSON.stringify(args),
    });
    const text = await response.text();
    let json = null;
    try {
      json = JSON.parse(text);
    } catch {
      // an error text
    }
    return { status: response.status, json, text };
  };
  /** call() for a command that must be answered: its JSON; the test fails
   * on any other status. */
  const ok = async (name, args) => {
    const answer = await call(name, args);
    assert.equal(answer.status, 200, `${name}: ${answer.text}`);
    return answer.json;
  };
  const post = (path, body) =>
    fetch(`${server.url}${path}`, {
      method: "POST",
      headers: { "x-invoke-key": server.key, "content-type": "application/json" },
      body: JSON.stringify(body),
    });
  return { host, server, browser, stop, call, ok, post };
}

/** Opens the page, sets the database up and confirms the recovery key. */
export async function setUp(page, server) {
  await page.goto(`${server.url}/#key=${server.key}`);
  await page.getByRole("button", { name: "Set up with your password" }).click();
  await confirmRecoveryKey(page, "Save your recovery key");
}

/** Types the end of the shown recovery key and waits for the shell. */
export async function confirmRecoveryKey(page, heading) {
  await page.getByRole("heading", { name: heading }).waitFor();
  const key = await page.getByTestId("recovery-key").textContent();
  await page.getByLabel("To confirm you've saved it, type the last 3 characters").fill(key.slice(-3));
  await page.getByRole("button", { name: "I've saved it" }).click();
  await page.getByRole("button", { name: "Lock", exact: true }).waitFor();
}

/** The real page in Chromium through a host on a new HOME, unlocked on a
 * new data folder (the first run: set up, the recovery key confirmed), for
 * tests that start from the application shell. Answers the page, call(name,
 * args) for the host's commands (the answer's JSON; a refusal throws),
 * post(path, body) for its test controls, the page's script errors
 * (`problems`) and stop(). */
export async function openUnlockedShell() {
  const { server, browser, stop, ok: call, post } = await startHostAndBrowser();
  const page = await browser.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  await setUp(page, server);
  return { page, call, post, problems, stop };
}
