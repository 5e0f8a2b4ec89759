// The harness pages of ui/harness (one part of the page alone, with a
// stand-in backend), built into a temporary folder and served on 127.0.0.1
// for Chromium. Used by the browser tests and the page benchmarks.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";

const ui = new URL("../../../ui/", import.meta.url).pathname;
const require = createRequire(join(ui, "package.json"));
export const { chromium } = require("playwright-core");

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

/** Builds the harness pages and serves them; answers the address of the
 * page `name` (a folder of ui/harness) and close(). */
export async function serveHarness(name) {
  const out = mkdtempSync(join(tmpdir(), "orrimel-harness-"));
  execFileSync("npx", ["vite", "build", "--config", "harness/vite.config.ts", "--outDir", out], {
    cwd: ui,
    stdio: ["ignore", "ignore", "inherit"],
  });
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://host").pathname)).replace(/^(\.\.[/\\])+/, "");
    try {
      const body = readFileSync(join(out, path));
      response.writeHead(200, { "content-type": TYPES[extname(path)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/${name}/index.html`,
    close: () => {
      server.close();
      rmSync(out, { recursive: true, force: true });
    },
  };
}

export function launchChromium() {
  return chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
}

/** The q-quantile (0 to 1) of a list of figures. */
export function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}
