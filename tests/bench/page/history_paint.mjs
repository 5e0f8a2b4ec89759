// The activity list's first page and "Show older", a client's history of
// 1,000 entries and a bin of 500 items, painted in Chromium from a stand-in
// backend that answers at once: the page's own part of each figure. Prints
// the median and 95th percentile of each, and the ratio of the medians to a
// bin of three items painted in the same run.
import { launchChromium, serveHarness, quantile } from "../../e2e/support/harness_page.mjs";

const RUNS = 15;
const harness = await serveHarness("history");
const browser = await launchChromium();

try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  await page.goto(harness.url);
  const figures = { baseline: [], activity: [], older: [], client: [], bin: [] };
  for (let i = 0; i < RUNS; i++) {
    figures.activity.push(await page.evaluate(() => window.historyHarness.mount("activity")));
    figures.older.push(await page.evaluate(() => window.historyHarness.older()));
    figures.client.push(await page.evaluate(() => window.historyHarness.mount("client")));
    figures.bin.push(await page.evaluate(() => window.historyHarness.mount("bin")));
    figures.baseline.push(await page.evaluate(() => window.historyHarness.mount("empty-bin")));
  }
  const names = {
    baseline: "bin of 3 items (baseline)",
    activity: "activity, first page of 100",
    older: "activity, Show older (100 more)",
    client: "client history, first page",
    bin: "bin of 500 items",
  };
  for (const [key, values] of Object.entries(figures)) {
    const ratio = quantile(values, 0.5) / quantile(figures.baseline, 0.5);
    console.log(
      `${names[key].padEnd(34)} median ${quantile(values, 0.5).toFixed(1)} ms  p95 ${quantile(values, 0.95).toFixed(1)} ms` +
        `  ratio ${ratio.toFixed(2)}  (target 100 ms)`,
    );
  }
  await page.close();
} finally {
  await browser.close();
  harness.close();
}
