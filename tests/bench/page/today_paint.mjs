// The Today view painted in Chromium from a stand-in backend that answers at
// once, so each figure is the page's own part after the answers arrive: a
// day of 30 meetings and 10 sessions with 40 items still to write, against an
// empty day painted in the same run. Prints the median and 95th percentile.
import { launchChromium, serveHarness, quantile } from "../../e2e/support/harness_page.mjs";

const RUNS = 25;
const harness = await serveHarness("today");
const browser = await launchChromium();

try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  await page.goto(harness.url);
  // One uncounted run of each, so the figures are of a page already loaded.
  await page.evaluate(() => window.todayHarness.mount("full"));
  await page.evaluate(() => window.todayHarness.mount("empty"));
  const figures = { empty: [], full: [] };
  for (let i = 0; i < RUNS; i++) {
    figures.full.push(await page.evaluate(() => window.todayHarness.mount("full")));
    figures.empty.push(await page.evaluate(() => window.todayHarness.mount("empty")));
  }
  const names = { empty: "empty day (baseline)", full: "30 meetings, 10 sessions, 40 to write" };
  for (const [key, values] of Object.entries(figures)) {
    const ratio = quantile(values, 0.5) / quantile(figures.empty, 0.5);
    console.log(
      `${names[key].padEnd(40)} median ${quantile(values, 0.5).toFixed(1)} ms  p95 ${quantile(values, 0.95).toFixed(1)} ms` +
        `  ratio ${ratio.toFixed(2)}  (target 100 ms)`,
    );
  }
  await page.close();
} finally {
  await browser.close();
  harness.close();
}
