// Keystrokes in the note editor in Chromium: a 50 KB note against an empty
// note in the same run. Prints, per note, the median and 95th percentile of
// the work per keystroke (from the key until the editor has applied the
// change and the layout is done) and of the time to the next frame, the
// median time of writing the whole note as Markdown (the page's part of a
// draft save, the longest a keystroke can wait behind one), and the ratio
// of the medians to the baseline.
import { launchChromium, serveHarness, quantile } from "../../e2e/support/harness_page.mjs";

const KEYS = 120;
const harness = await serveHarness("editor");
const browser = await launchChromium();

async function run(bytes) {
  const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  await page.goto(harness.url);
  await page.evaluate((size) => window.harness.mount(size), bytes);
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press(i % 10 === 9 ? "Space" : "a");
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
  }
  // One quiet half second: the draft save of everything typed.
  await page.waitForTimeout(700);
  const figures = await page.evaluate(() => ({
    ...window.harness.figures(),
    saves: window.harness.saved().drafts.length,
    write: window.harness.writeTime(),
  }));
  await page.close();
  return figures;
}

try {
  const baseline = await run(0);
  const large = await run(50_000);
  const line = (name, figures) =>
    `${name.padEnd(14)} work median ${quantile(figures.work, 0.5).toFixed(2)} ms  p95 ${quantile(figures.work, 0.95).toFixed(2)} ms` +
    `  next frame median ${quantile(figures.frame, 0.5).toFixed(2)} ms  p95 ${quantile(figures.frame, 0.95).toFixed(2)} ms` +
    `  draft saves ${figures.saves}, writing the note ${figures.write.toFixed(2)} ms`;
  console.log(line("empty note", baseline));
  console.log(line("50 KB note", large));
  console.log(
    `ratio to the empty note: work ${(quantile(large.work, 0.5) / quantile(baseline.work, 0.5)).toFixed(2)}, ` +
      `next frame ${(quantile(large.frame, 0.5) / quantile(baseline.frame, 0.5)).toFixed(2)}`,
  );
} finally {
  await browser.close();
  harness.close();
}
