// The clients view and a client's record in Chromium through the test host:
// the list painted on first display and a keystroke in its filter, over an
// empty practice (the baseline) and then over 2,000 clients with 20,000
// sessions (about eleven a day over five years up to the run's day); the
// list opened right after unlocking, while Today, the first view, has just
// sent its calls; a client's record painted with no sessions (the baseline)
// and with 300. Prints the medians and their ratios to the baselines.
//
// Needs ORRIMEL_TEST_HOST (scripts/bench.d/records passes the release
// build's host).
import { openUnlockedShell } from "../../e2e/support/host.mjs";

const CLIENTS = Number(process.env.ORRIMEL_BENCH_CLIENTS ?? 2000);
const SESSIONS = Number(process.env.ORRIMEL_BENCH_SESSIONS ?? 20000);
const BIG_CLIENT_SESSIONS = 300;
const ROUNDS = 7;
const FILTER_KEYS = 24;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

/** Runs `calls` (functions answering promises) with at most `width` at once. */
async function inParallel(calls, width = 16) {
  let next = 0;
  const worker = async () => {
    while (next < calls.length) await calls[next++]();
  };
  await Promise.all(Array.from({ length: width }, worker));
}

const shell = await openUnlockedShell();
const { page, call } = shell;
await page.setViewportSize({ width: 1280, height: 900 });

// In the page: runs `start`, then waits until `selector` matches and the
// next frame has been drawn; answers the milliseconds.
const PAINTED = `(async ([start, selector]) => {
  const t0 = performance.now();
  new Function(start)();
  await new Promise((resolve) => {
    const check = () => (document.querySelector(selector) ? resolve() : requestAnimationFrame(check));
    check();
  });
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
  return performance.now() - t0;
})`;
const painted = (start, selector) => page.evaluate(`${PAINTED}(${JSON.stringify([start, selector])})`);

async function unlockedAgain() {
  await page.reload();
  const unlock = page.getByRole("button", { name: "Unlock with your password" });
  if (await unlock.count()) await unlock.click();
  await page.locator("nav.sidebar").waitFor();
}

/** The clients view opened as soon as the shell shows after an unlock. */
async function afterUnlockPaint(readySelector) {
  const times = [];
  for (let round = 0; round < ROUNDS; round++) {
    await call("lock");
    // The lock screen's own unlock button, whatever the platform's words.
    await page.locator("button.primary.wide", { hasText: /^Unlock with / }).click();
    await page.locator("nav.sidebar").waitFor();
    times.push(await painted(`document.querySelector('[data-nav="clients"]').click()`, readySelector));
  }
  return median(times);
}

/** The clients view's first display, each round on a freshly loaded page. */
async function listPaint(readySelector) {
  const times = [];
  for (let round = 0; round < ROUNDS; round++) {
    await unlockedAgain();
    times.push(await painted(`document.querySelector('[data-nav="clients"]').click()`, readySelector));
  }
  return median(times);
}

/** One character added to or taken from the filter, to the next frame. */
async function filterKeystroke() {
  const times = [];
  for (let i = 0; i < FILTER_KEYS; i++) {
    const text = i % 2 === 0 ? "a" : "";
    times.push(
      await painted(
        `const input = document.querySelector('.client-filter');
         const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
         set.call(input, ${JSON.stringify(text)});
         input.dispatchEvent(new Event('input', { bubbles: true }));`,
        ".client-list",
      ),
    );
  }
  return median(times);
}

/** A client's record opened from the list, to its painted sessions (or its
 * header when it has none); another client is chosen between rounds. */
async function recordPaint(clientId, readySelector) {
  const times = [];
  const rows = "[...document.querySelectorAll('.client-row')]";
  const choose = (id) => `${rows}.find((li) => li.dataset.id === '${id}').querySelector('button').click()`;
  const chooseOther = (id) => `${rows}.find((li) => li.dataset.id !== '${id}').querySelector('button').click()`;
  for (let round = 0; round < ROUNDS; round++) {
    await painted(chooseOther(clientId), ".record-header");
    times.push(await painted(choose(clientId), readySelector));
  }
  return median(times);
}

/** The backend's part: a command alone, from outside the page. */
async function commandTime(name, args) {
  const times = [];
  for (let round = 0; round < ROUNDS; round++) {
    const t0 = performance.now();
    await call(name, args);
    times.push(performance.now() - t0);
  }
  return median(times);
}

/** today's arguments as the page makes them for the run's day. */
function todayArgs() {
  const now = new Date();
  const from = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const to = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  const since = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 14);
  return { from: from.toISOString(), to: to.toISOString(), since: since.toISOString() };
}

try {
  // The baselines: no clients at all, then one client without sessions.
  const emptyList = await listPaint(".client-list-empty");
  const emptyAfterUnlock = await afterUnlockPaint(".client-list-empty");
  const emptyToday = await commandTime("today", todayArgs());
  const lonely = await call("create_client", { firstName: "Lone", lastName: "Baseline" });
  const other = await call("create_client", { firstName: "Other", lastName: "Baseline" });
  await call("update_client_field", { id: lonely, field: "first_name", value: "Lone" });
  await call("update_client_field", { id: other, field: "first_name", value: "Other" });
  await unlockedAgain();
  await page.locator('[data-nav="clients"]').click();
  await page.locator(".client-row").first().waitFor();
  const emptyRecord = await recordPaint(lonely, ".record-header");
  const fewKeystroke = await filterKeystroke();

  const started = Date.now();
  const ids = [];
  await inParallel(
    Array.from({ length: CLIENTS }, (_, i) => async () => {
      const id = await call("create_client", { firstName: null, lastName: null });
      ids.push(id);
      await call("update_client_field", { id, field: "first_name", value: `Client${i}` });
      await call("update_client_field", { id, field: "last_name", value: `Surname${i % 97}` });
    }),
  );
  const big = ids[0];
  // Session i starts i / 11 days before the run's day, at 8:00 + i % 11 hours.
  const day = new Date();
  const startOf = (i) =>
    new Date(day.getFullYear(), day.getMonth(), day.getDate() - Math.floor(i / 11), 8 + (i % 11)).toISOString();
  const session = (i, contactId) => async () => {
    const id = await call("create_session", { contactId });
    await call("update_session_field", { id, field: "starts_at", value: startOf(i) });
  };
  const sessionCalls = Array.from({ length: BIG_CLIENT_SESSIONS }, (_, i) => session(i, big));
  for (let i = sessionCalls.length; i < SESSIONS; i++) sessionCalls.push(session(i, ids[1 + (i % (ids.length - 1))]));
  await inParallel(sessionCalls);
  // The big client's newest session is the practice's newest, so the
  // client heads the list.
  const [newest] = await call("client_sessions", { contactId: big });
  await call("update_session_field", { id: newest.id, field: "starts_at", value: "2031-01-06T10:00:00.000Z" });
  console.log(`seeded ${CLIENTS} clients and ${SESSIONS} sessions in ${((Date.now() - started) / 1000).toFixed(0)} s`);

  const listCommand = await commandTime("clients", {});
  const sessionsCommand = await commandTime("client_sessions", { contactId: big });
  const todayCommand = await commandTime("today", todayArgs());
  const fullList = await listPaint(".client-row");
  const fullAfterUnlock = await afterUnlockPaint(".client-row");
  const keystroke = await filterKeystroke();
  await unlockedAgain();
  await page.locator('[data-nav="clients"]').click();
  await page.locator(".client-row").first().waitFor();
  const fullRecord = await recordPaint(big, ".record-item");

  console.log(`clients view painted: empty ${emptyList.toFixed(1)} ms, ${CLIENTS} clients ${fullList.toFixed(1)} ms (ratio ${(fullList / emptyList).toFixed(2)})`);
  console.log(
    `filter keystroke to the next frame: 2 clients ${fewKeystroke.toFixed(1)} ms, ${CLIENTS} clients ${keystroke.toFixed(1)} ms (ratio ${(keystroke / fewKeystroke).toFixed(2)})`,
  );
  console.log(
    `clients view opened right after unlocking (target 150 ms): empty ${emptyAfterUnlock.toFixed(1)} ms, ${CLIENTS} clients ${fullAfterUnlock.toFixed(1)} ms (ratio ${(fullAfterUnlock / emptyAfterUnlock).toFixed(2)})`,
  );
  console.log(`commands alone: clients ${listCommand.toFixed(1)} ms, client_sessions of ${BIG_CLIENT_SESSIONS} sessions ${sessionsCommand.toFixed(1)} ms`);
  console.log(`today alone: empty ${emptyToday.toFixed(1)} ms, ${SESSIONS} sessions ${todayCommand.toFixed(1)} ms (ratio ${(todayCommand / emptyToday).toFixed(2)})`);
  console.log(
    `client record painted: no sessions ${emptyRecord.toFixed(1)} ms, ${BIG_CLIENT_SESSIONS} sessions ${fullRecord.toFixed(1)} ms (ratio ${(fullRecord / emptyRecord).toFixed(2)})`,
  );
} finally {
  await shell.stop();
}
