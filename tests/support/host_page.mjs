// The real page in Chromium through the test host, unlocked on a new data
// folder (the first run: Touch ID set up, the recovery key confirmed), for
// browser tests that start from the application shell.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { launchChromium } from "./harness_page.mjs";

/** Starts the host named by ORRIMEL_TEST_HOST on a new HOME and a browser
 * page on the unlocked shell; answers the page, call(name, args) for the
 * host's commands, and stop(). */
export async function openUnlockedShell() {
  const program = process.env.ORRIMEL_TEST_HOST;
  if (!program) throw new Error("ORRIMEL_TEST_HOST must name the orrimel-test-host program");
  const home = mkdtempSync(join(tmpdir(), "orrimel-e2e-"));
  const child = spawn(program, ["--home", home], { stdio: ["ignore", "pipe", "inherit"], env: { ...process.env, LANG: "en_GB.UTF-8" } });
  const server = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const line = /^READY (\S+) ([0-9a-f]{32})$/m.exec(out);
      if (line) resolve({ url: line[1], key: line[2] });
    });
    child.on("exit", (code) => reject(new Error(`the test host ended early (${code})`)));
  });
  const stopped = new Promise((resolve) => child.on("exit", resolve));
  const browser = await launchChromium();
  const page = await browser.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));

  const call = async (name, args = {}) => {
    const answer = await fetch(`${server.url}/ipc/${name}`, {
      method: "POST",
      headers: { "x-invoke-key": server.key, "content-type": "application/json" },
      body: JSON.stringify(args),
    });
    const text = await answer.text();
    if (answer.status !== 200) throw new Error(`${name}: ${answer.status} ${text}`);
    return JSON.parse(text);
  };

  /** POSTs a test-host control, such as /test/panel. */
  const post = (path, body) =>
    fetch(`${server.url}${path}`, {
      method: "POST",
      headers: { "x-invoke-key": server.key, "content-type": "application/json" },
      body: JSON.stringify(body),
    });

  await page.goto(`${server.url}/#key=${server.key}`);
  await page.getByRole("button", { name: "Set up with your password" }).click();
  await page.getByRole("heading", { name: "Save your recovery key" }).waitFor();
  const key = await page.getByTestId("recovery-key").textContent();
  await page.getByLabel("To confirm you've saved it, type the last 3 characters").fill(key.slice(-3));
  await page.getByRole("button", { name: "I've saved it" }).click();
  await page.getByRole("button", { name: "Lock", exact: true }).waitFor();

  const stop = async () => {
    await browser.close();
    if (child.exitCode === null) child.kill("SIGTERM");
    await stopped;
    rmSync(home, { recursive: true, force: true });
  };
  return { page, call, post, problems, stop };
}
