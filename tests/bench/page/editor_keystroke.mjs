// Keystrokes in the note editor in Chromium: a 50 KB note against an empty
// note in the same run. Prints, per note, the median and 95th percentile of
// the work per keystroke (until the change is handled and laid out) and of
// the time to the next frame, and the ratio of the medians to the baseline.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";

const ui = new URL("../../../ui/", import.meta.url).pathname;
const require = createRequire(join(ui, "package.json"));
const { chromium } = require("playwright-core");

const KEYS = 120;
const out = mkdtempSync(join(tmpdir(), "orrimel-bench-page-"));
execFileSync("npx", ["vite", "build", "--config", "bench/vite.config.ts", "--outDir", out], { cwd: ui, stdio: "inherit" });

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
const server = createServer((request, response) => {
  const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
  try {
    const body = readFileSync(join(out, path));
    response.writeHead(200, { "content-type": TYPES[extname(path)] ?? "application/octet-stream" });
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const url = `http://127.0.0.1:${server.address().port}/editor/index.html`;

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

async function run(bytes) {
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  await page.goto(url);
  await page.evaluate((size) => window.bench.mount(size), bytes);
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press(i % 10 === 9 ? "Space" : "a");
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
  }
  // One quiet half second: the draft save of everything typed.
  await page.waitForTimeout(700);
  const figures = await page.evaluate(() => window.bench.figures());
  await page.close();
  return figures;
}

try {
  const baseline = await run(0);
  const large = await run(50_000);
  const line = (name, figures) =>
    `${name.padEnd(14)} work median ${quantile(figures.work, 0.5).toFixed(2)} ms  p95 ${quantile(figures.work, 0.95).toFixed(2)} ms` +
    `  next frame median ${quantile(figures.frame, 0.5).toFixed(2)} ms  p95 ${quantile(figures.frame, 0.95).toFixed(2)} ms` +
    `  draft saves ${figures.saves.length}`;
  console.log(line("empty note", baseline));
  console.log(line("50 KB note", large));
  console.log(
    `ratio to the empty note: work ${(quantile(large.work, 0.5) / quantile(baseline.work, 0.5)).toFixed(2)}, ` +
      `next frame ${(quantile(large.frame, 0.5) / quantile(baseline.frame, 0.5)).toFixed(2)}`,
  );
} finally {
  await browser.close();
  server.close();
  rmSync(out, { recursive: true, force: true });
}
