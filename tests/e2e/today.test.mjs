// Today and the calendar settings in Chromium through the test host, its
// calendar set through POST /test/calendar. The page's clock stands still at
// 10:25 today, so the rows' states do not depend on when the test runs.
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { setUp, startHostAndBrowser } from "./support/host.mjs";

const SHOTS = process.env.ORRIMEL_SCREENSHOTS;

// The day of the run, taken once, so a run across midnight keeps its day.
const DAY = new Date();

/** A local time of the run's day, as the backend's UTC text. */
function at(hours, minutes = 0, dayOffset = 0) {
  return new Date(DAY.getFullYear(), DAY.getMonth(), DAY.getDate() + dayOffset, hours, minutes).toISOString();
}

const person = (address) => ({ url: `mailto:${address}`, kind: "person", is_current_user: false });

// The outside links the backend's own tests also run through.
const CALL_LINKS = JSON.parse(readFileSync(new URL("../unit/calendar/call_link_table.json", import.meta.url))).rows;

/** The host a URL parser opens for the link; null when it refuses it. */
const opens = (link) => {
  try {
    return new URL(link).hostname;
  } catch {
    return null;
  }
};

describe("today and the calendar settings", () => {
  let browser;
  let server;
  let stop;
  let ok;
  let post;
  let page;
  const problems = [];
  const opened = [];

  const sidebar = () => page.getByRole("navigation", { name: "Sections", exact: true });
  const view = (name) => sidebar().getByRole("button", { name, exact: true }).click();
  const summary = () => page.locator(".today-summary");
  const rows = () => page.locator(".today-section").first().locator(".today-row");
  const shot = async (name) => {
    if (!SHOTS) return;
    mkdirSync(SHOTS, { recursive: true });
    await page.screenshot({ path: join(SHOTS, `${name}.png`), fullPage: true });
  };
  const setCalendar = async (state) => assert.equal((await post("/test/calendar", state)).status, 200);
  const client = async (first, last, email) => {
    const id = await ok("create_client");
    await ok("update_client_field", { id, field: "first_name", value: first });
    await ok("update_client_field", { id, field: "last_name", value: last });
    if (email) await ok("add_email", { contactId: id, email });
    return id;
  };

  before(async () => {
    ({ server, browser, stop, ok, post } = await startHostAndBrowser());
    page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    await page.clock.setFixedTime(new Date(at(10, 25)));
    page.on("pageerror", (error) => problems.push(String(error)));
    page.on("console", (message) => {
      if (message.type() === "error" && !/status of 400/.test(message.text())) problems.push(message.text());
    });
    page.on("request", (request) => {
      if (/open_url$/.test(request.url())) opened.push(JSON.parse(request.postData() ?? "{}").url);
    });
    await setUp(page, server);
  });

  after(async () => stop?.());

  test("an empty day shows both zero forms, the calendar hint and its link", async () => {
    await view("Today");
    await summary().waitFor();
    assert.equal(await summary().textContent(), "Nothing booked today · all notes written");
    const hint = page.locator(".today-hint");
    assert.match(await hint.textContent(), /^Choose which calendars to show here\. Settings › Calendar$/);
    assert.ok(await page.getByText("Sessions dated today show here.", { exact: false }).isVisible());
    assert.equal(await page.getByText("Every meeting and session in the last 14 days has a note.").count(), 1);
    await hint.getByRole("button", { name: "Settings › Calendar" }).click();
    await page.getByRole("heading", { level: 1, name: "Calendar", exact: true }).waitFor();
  });

  test("the calendar section: statuses, ticked calendars by account, own addresses refused and cleaned", async () => {
    await setCalendar({ status: "restricted" });
    await view("Today");
    await page.locator(".today-hint").getByText("Orrimel can't read your calendar.").waitFor();
    await page.locator(".today-hint").getByRole("button", { name: "Settings › Calendar" }).click();
    await page.getByText("No calendar service is running, so your calendars can't be read.", { exact: false }).waitFor();
    assert.equal(await page.getByRole("heading", { name: "Calendars to show on Today" }).count(), 0);
    assert.equal(await page.getByRole("button", { name: "Connect calendar" }).count(), 0);

    await setCalendar({
      status: "full",
      calendars: [
        { id: "cal-clients", title: "Clients", account: "Practice" },
        { id: "cal-home", title: "Home", account: null },
        { id: "cal-supervision", title: "Supervision", account: "Practice" },
      ],
    });
    await view("Today");
    await page.locator(".today-hint").getByRole("button", { name: "Settings › Calendar" }).click();
    await page.getByText("Connected. Orrimel reads meetings", { exact: false }).waitFor();
    const choice = page.getByRole("region", { name: "Calendars to show on Today" });
    assert.deepEqual(await choice.locator("legend").allTextContents(), ["Other", "Practice"]);
    await choice.getByRole("checkbox", { name: "Clients" }).check();
    await choice.getByText("✓ Saved").waitFor();
    assert.deepEqual((await ok("calendar_settings")).chosen, ["cal-clients"]);

    const box = page.getByRole("textbox", { name: "Your own email addresses, one per line" });
    await box.fill("me@example.org\nnot an address");
    await box.blur();
    await page.getByRole("alert").filter({ hasText: "“not an address” isn't an email address." }).waitFor();
    assert.equal(await box.inputValue(), "me@example.org\nnot an address");
    assert.deepEqual((await ok("calendar_settings")).own_emails, []);
    await box.fill("Me@Example.org, me@example.org\n\nhome@example.org");
    await box.blur();
    await page.getByText("✓ Saved").last().waitFor();
    await page.waitForFunction(() => document.querySelector("textarea")?.value === "me@example.org\nhome@example.org");
    await shot("calendar-settings-en-GB");
  });

  test("meetings and sessions merge, Join only for a checked link, Add notes makes a linked session", async () => {
    const ada = await client("Ada", "Lovell", "ada@example.com");
    const ben = await client("Ben", "Okafor", null);
    const benSession = await ok("create_session", { contactId: ben });
    await ok("update_session_field", { id: benSession, field: "starts_at", value: at(9) });
    await setCalendar({
      status: "full",
      calendars: [{ id: "cal-clients", title: "Clients", account: "Practice" }],
      events: [
        {
          calendar: "cal-clients", event_id: "ev-ada", starts_at: at(10), ends_at: at(10, 50), title: "Ada weekly",
          url: "https://zoom.us/j/123456", attendees: [person("ADA@example.com")],
        },
        {
          calendar: "cal-clients", event_id: "ev-stranger", starts_at: at(14), ends_at: at(15),
          title: "<b>Intro</b> call", attendees: [person("stranger@example.net")],
        },
        {
          calendar: "cal-clients", event_id: "ev-bypass", starts_at: at(16), ends_at: at(16, 50), title: "Ada extra",
          url: "https://zoom.us:x@evil.example/j/1", attendees: [person("ada@example.com")],
        },
      ],
    });
    await ok("set_calendars", { ids: ["cal-clients"] });
    await view("Clients");
    await view("Today");
    await page.getByText("<b>Intro</b> call").waitFor();
    assert.equal(await summary().textContent(), "4 meetings today · 2 notes to write");
    const texts = await rows().evaluateAll((lis) =>
      lis.map((li) => [...li.querySelectorAll(".today-time, .today-names, .today-state")].map((e) => e.textContent).join(" | ")),
    );
    assert.deepEqual(texts, [
      "9:00 | Ben Okafor | Note to write",
      "10:00 | Ada Lovell | Note to write",
      "14:00 | <b>Intro</b> call | No client found",
      "16:00 | Ada Lovell | Later today",
    ]);
    assert.equal(await page.locator(".today-list b").count(), 0);

    // The 10:00 meeting is current at 10:25, Join is its primary button.
    const adaRow = rows().nth(1);
    assert.match(await adaRow.getAttribute("class"), /\bcurrent\b/);
    assert.match(await rows().nth(0).getAttribute("class"), /\bpast\b/);
    const joins = page.getByRole("button", { name: "Join" });
    assert.equal(await joins.count(), 1);
    assert.equal(await joins.getAttribute("class"), "primary join");
    await joins.click();
    await page.waitForFunction(() => true);
    for (let i = 0; i < 50 && opened.length === 0; i++) await page.waitForTimeout(20);
    assert.deepEqual(opened, ["https://zoom.us/j/123456"]);
    await shot("today-en-GB");

    await adaRow.getByRole("button", { name: "Add notes" }).click();
    await page.locator(".clients-view").getByText("Ada Lovell").first().waitFor();
    const meetings = await ok("today_meetings", { from: at(0), to: at(0, 0, 1), since: at(0) });
    const linked = meetings.today.find((m) => m.event_id === "ev-ada").session;
    assert.equal(linked.has_note, false);
    assert.deepEqual(meetings.linked, [linked.id]);
    const record = await ok("session", { id: linked.id });
    assert.equal(record.note.body, "");
    assert.equal(record.starts_at, at(10));
    assert.equal(record.duration_minutes, 50);
    assert.deepEqual(record.attendees.map((a) => a.id), [ada]);

    // Back on Today the made session shows only through its meeting's row.
    await view("Today");
    await page.getByText("<b>Intro</b> call").waitFor();
    assert.equal(await rows().count(), 4);
    assert.equal(await rows().nth(1).getByRole("button", { name: "Open note" }).count(), 1);
  });

  test("outside links: call_url in every place as the browser opens each; Join opens a link in capitals", async () => {
    const events = [
      {
        calendar: "cal-clients", event_id: "ev-capitals", starts_at: at(10), ends_at: at(10, 50), title: "Capitals",
        url: "HTTPS://ZOOM.US/j/1", attendees: [],
      },
    ];
    CALL_LINKS.forEach((row, i) => {
      const meeting = { calendar: "cal-clients", starts_at: at(20), ends_at: at(20, 30), title: `Link ${i}`, attendees: [] };
      events.push({ ...meeting, event_id: `link-${i}-location`, location: row.link });
      events.push({ ...meeting, event_id: `link-${i}-url`, url: row.link });
      events.push({ ...meeting, event_id: `link-${i}-notes`, location: "Room 4", notes: `Join at ${row.link} today.` });
    });
    await setCalendar({ status: "full", calendars: [{ id: "cal-clients", title: "Clients", account: "Practice" }], events });
    await ok("set_calendars", { ids: ["cal-clients"] });
    const answer = await ok("today_meetings", { from: at(0), to: at(0, 0, 1), since: at(0) });
    const callUrl = new Map(answer.today.map((m) => [m.event_id, m.call_url]));
    const inChromium = await page.evaluate(
      (links) =>
        links.map((link) => {
          try {
            return new URL(link).hostname;
          } catch {
            return null;
          }
        }),
      CALL_LINKS.map((row) => row.link),
    );
    CALL_LINKS.forEach((row, i) => {
      assert.equal(opens(row.link), row.opens, `what Node's (WHATWG) URL opens for ${row.link}`);
      // A link given as call_url opens, without user info, the same host in
      // Chromium. (Chromium reads a few hosts that WHATWG and the backend
      // refuse, such as one with an escaped space; none is ever answered.)
      if (row.call !== "nowhere") {
        const url = new URL(row.link);
        assert.deepEqual([url.protocol, url.username, url.password], ["https:", "", ""], row.link);
        assert.equal(inChromium[i], row.opens, `what Chromium's URL opens for ${row.link}`);
      }
      if (row.opens === null) assert.equal(row.call, "nowhere", row.link);
      for (const place of ["location", "url", "notes"]) {
        const expected = row.call === "every place" || (row.call === "location" && place === "location") ? row.link : null;
        assert.equal(callUrl.get(`link-${i}-${place}`), expected, `${place}: ${row.link}`);
      }
    });

    await view("Clients");
    await view("Today");
    const capitals = page.locator(".today-row", { hasText: "Capitals" });
    await capitals.getByRole("button", { name: "Join" }).click();
    for (let i = 0; i < 50 && opened.at(-1) !== "HTTPS://ZOOM.US/j/1"; i++) await page.waitForTimeout(20);
    assert.equal(opened.at(-1), "HTTPS://ZOOM.US/j/1");
    await page.waitForTimeout(100);
    assert.equal(await page.getByText("Could not open the call link", { exact: false }).count(), 0);
  });

  test("Choose client asks to add the one unknown address; a near session is offered and used", async () => {
    const dana = await client("Dana", "Reyes", null);
    const eve = await client("Eve", "Stone", "eve@example.com");
    const eveSession = await ok("create_session", { contactId: eve });
    await ok("update_session_field", { id: eveSession, field: "starts_at", value: at(12) });
    await ok("set_calendars", { ids: ["cal-clients"] });
    await setCalendar({
      status: "full",
      calendars: [{ id: "cal-clients", title: "Clients", account: "Practice" }],
      events: [
        {
          calendar: "cal-clients", event_id: "ev-new", starts_at: at(11), ends_at: at(11, 50), title: "First talk",
          attendees: [person("dana.new@example.net")],
        },
        {
          calendar: "cal-clients", event_id: "ev-eve", starts_at: at(12, 10), ends_at: at(13), title: "Eve",
          attendees: [person("eve@example.com")],
        },
      ],
    });
    await view("Clients");
    await view("Today");
    const newRow = page.locator(".today-row", { hasText: "First talk" });
    await newRow.getByRole("button", { name: "Choose client" }).click();
    const chooser = page.getByRole("dialog", { name: "Choose a client" });
    await chooser.getByRole("combobox", { name: "Client name" }).fill("dana re");
    await chooser.getByRole("option", { name: /Dana Reyes/ }).waitFor();
    assert.equal(await chooser.getByRole("option").count(), 1);
    await page.keyboard.press("Enter");
    const emailQuestion = page.getByRole("group", { name: "Add the email to the client" });
    assert.equal(
      await emailQuestion.locator("p").textContent(),
      "Add dana.new@example.net to Dana Reyes? Next time this meeting finds them by itself.",
    );
    await emailQuestion.getByRole("button", { name: "Add email" }).click();
    await page.locator(".clients-view").getByText("Dana Reyes").first().waitFor();
    const danaRecord = await ok("client", { id: dana });
    assert.ok(JSON.stringify(danaRecord).includes("dana.new@example.net"));

    await view("Today");
    const eveRow = page.locator(".today-row", { hasText: "Eve Stone" });
    await eveRow.getByRole("button", { name: "Add notes" }).click();
    const suggestion = page.getByRole("group", { name: "Use an existing session" });
    assert.equal(
      await suggestion.locator("p").textContent(),
      "You made a session at 12:00 with Eve Stone. Use it for this meeting?",
    );
    await shot("today-question-en-GB");
    await suggestion.getByRole("button", { name: "Use that session" }).click();
    await page.locator(".clients-view").getByText("Eve Stone").first().waitFor();
    const meetings = await ok("today_meetings", { from: at(0), to: at(0, 0, 1), since: at(0) });
    assert.equal(meetings.today.find((m) => m.event_id === "ev-eve").session.id, eveSession);
    assert.ok(meetings.linked.includes(eveSession));
  });

  test("Ctrl+→, Ctrl+← and Ctrl+T change the shown day", async () => {
    await view("Today");
    await summary().waitFor();
    const heading = page.getByRole("heading", { level: 1 });
    const today = await heading.textContent();
    await page.keyboard.press("Control+ArrowRight");
    await page.getByText("Nothing booked this day · all notes written").waitFor();
    assert.notEqual(await heading.textContent(), today);
    assert.equal(await page.getByRole("heading", { name: "Notes to write" }).count(), 0);
    assert.equal(await page.getByRole("heading", { level: 2, name: "Tomorrow" }).count(), 1);
    // Typing in the chooser's search field keeps the day.
    await page.getByRole("button", { name: "New session" }).click();
    const search = page.getByRole("dialog", { name: "Choose a client" }).getByRole("combobox", { name: "Client name" });
    await search.waitFor();
    await page.keyboard.press("Control+t");
    assert.equal(await page.getByRole("heading", { level: 2, name: "Tomorrow" }).count(), 1);
    await page.keyboard.press("Escape");
    assert.equal(await search.count(), 0);
    await page.keyboard.press("Control+ArrowLeft");
    await page.keyboard.press("Control+ArrowLeft");
    await page.getByRole("heading", { level: 2, name: "Yesterday" }).waitFor();
    await page.keyboard.press("Control+t");
    await page.getByRole("heading", { level: 2, name: "Today" }).waitFor();
    assert.equal(await heading.textContent(), today);
    assert.equal(await page.getByRole("button", { name: "Today", exact: true }).last().getAttribute("aria-current"), "date");

    // A client picked in New session gets a new session, opened in the clients view.
    const clients = await ok("clients");
    const ben = clients.find((c) => c.first_name === "Ben");
    await page.getByRole("button", { name: "New session" }).click();
    await page.getByRole("combobox", { name: "Client name" }).fill("oka");
    await page.getByRole("option", { name: /Ben Okafor/ }).click();
    await page.locator(".clients-view").getByText("Ben Okafor").first().waitFor();
    assert.equal((await ok("client_sessions", { contactId: ben.id })).length, 2);
  });

  test("Today and the calendar section in German", async () => {
    await view("Settings");
    const nav = page.getByRole("navigation", { name: "Settings sections" });
    await nav.getByRole("button", { name: "Language and region", exact: true }).click();
    await page.getByRole("combobox", { name: "Language", exact: true }).selectOption("de");
    await page.getByRole("heading", { level: 1, name: "Sprache und Region" }).waitFor();
    const seiten = page.getByRole("navigation", { name: "Bereiche", exact: true });
    await seiten.getByRole("button", { name: "Heute", exact: true }).click();
    await page.getByRole("heading", { level: 2, name: "Offene Notizen" }).waitFor();
    await page.getByText("First talk").waitFor();
    await shot("today-de");
    await seiten.getByRole("button", { name: "Einstellungen", exact: true }).click();
    await page.getByRole("navigation", { name: "Bereiche der Einstellungen" }).getByRole("button", { name: "Kalender", exact: true }).click();
    await page.getByRole("heading", { name: "Kalender für „Heute“" }).waitFor();
    await shot("calendar-settings-de");
  });

  test("no page errors", () => assert.deepEqual(problems, []));
});
