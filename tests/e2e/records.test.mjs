// The clients view, a client's record and the session and general-note
// views in Chromium through the test host, over the sample data: clients
// added and discarded, e-mail refusals, a session note typed with the
// editor's shortcuts that reads back the same after a lock, and the switch
// between a session and a general note with its refusals.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { openUnlockedShell } from "./support/host.mjs";

describe("client records through the test host", () => {
  let shell;
  let page;
  const list = () => page.getByRole("complementary", { name: "Clients" });
  const rowNamed = (name) => list().getByRole("button", { name: new RegExp(`^${name}`) });
  const noteArea = (name) => detail().locator(`.ProseMirror[aria-label="${name}"]`);
  const detail = () => page.locator(".detail-pane");
  const clientsNamed = async (first, last) =>
    (await shell.call("clients")).filter((row) => row.first_name === first && row.last_name === last);
  let rowanId;

  before(async () => {
    shell = await openUnlockedShell();
    page = shell.page;
    await shell.call("load_sample_data");
    await page.getByRole("button", { name: "Clients", exact: true }).click();
    await list().getByRole("listitem").first().waitFor();
  });
  after(async () => shell?.stop());

  test("a new client is typed and saved; a blank one is discarded when left", async () => {
    const before = (await shell.call("clients")).length;
    await page.keyboard.press("Control+Shift+N");
    const first = detail().getByLabel("First name");
    await first.waitFor();
    assert.equal(await first.evaluate((element) => element === document.activeElement), true);
    assert.equal(await detail().getByRole("tab", { name: "Details" }).getAttribute("aria-selected"), "true");
    await page.keyboard.type("Rowan");
    await page.keyboard.press("Tab");
    await detail().getByLabel("Last name").fill("Ashby");
    await detail().getByLabel("Last name").blur();
    await detail().getByRole("heading", { name: "Rowan Ashby" }).waitFor();
    await rowNamed("Rowan Ashby").waitFor();
    const [row] = await clientsNamed("Rowan", "Ashby");
    rowanId = row.id;

    // A second new client left untouched disappears once another is chosen.
    await page.keyboard.press("Control+Shift+N");
    await detail().getByRole("heading", { name: "Unnamed client" }).waitFor();
    assert.equal((await shell.call("clients")).length, before + 2);
    await rowNamed("Rowan Ashby").click();
    await detail().getByRole("heading", { name: "Rowan Ashby" }).waitFor();
    await list().getByText("Unnamed client").waitFor({ state: "detached" });
    assert.equal((await shell.call("clients")).length, before + 1);
    assert.equal((await clientsNamed(null, null)).length, 0);

    // The filter matches names and e-mail addresses; "Unnamed" finds none now.
    const filter = list().getByRole("searchbox", { name: "Filter clients by name or email" });
    await filter.fill("rowan");
    assert.equal(await list().getByRole("listitem").count(), 1);
    await filter.fill("qqq");
    await list().getByText("No clients match. Try another name or clear the filter.").waitFor();
    await filter.fill("");
  });

  test("e-mail refusals show where the edit was made", async () => {
    await detail().getByRole("tab", { name: "Contact" }).click();
    const add = detail().getByRole("textbox", { name: "Add an email address" });
    const errorLine = detail().locator(".email-block > .alert");
    await add.fill("not an address");
    await add.press("Enter");
    await errorLine.filter({ hasText: "That doesn't look like an email address." }).waitFor();
    assert.equal(await add.inputValue(), "");

    await add.fill("rowan@example.org");
    await detail().getByRole("button", { name: "Add", exact: true }).click();
    const main = detail().getByLabel("Main email");
    await main.waitFor();
    assert.equal(await main.inputValue(), "rowan@example.org");
    assert.equal(await errorLine.count(), 0);

    await add.fill(" rowan@example.org ");
    await add.press("Enter");
    await errorLine.filter({ hasText: "This client already has that email address." }).waitFor();

    // A refused edit shows in the field's own mark and stores nothing.
    await main.fill("rowan-at-example");
    await main.blur();
    await detail().locator(".email-row .save-mark.bad").filter({ hasText: "That doesn't look like an email address." }).waitFor();
    const client = await shell.call("client", { id: rowanId });
    assert.deepEqual(client.emails.map((email) => email.email), ["rowan@example.org"]);
    assert.match(await rowNamed("Rowan Ashby").textContent(), /No sessions yet/);
  });

  test("channels, emergency contacts and health fields save from their tabs", async () => {
    // The box shows the stored state, read again after the change.
    await detail().getByRole("checkbox", { name: "WhatsApp" }).click();
    await detail().locator(".channels input:checked").waitFor();
    await detail().getByRole("button", { name: "Add an emergency contact" }).click();
    const name = detail().getByRole("textbox", { name: "Name", exact: true });
    await name.fill("Sam Ashby");
    await detail().getByRole("textbox", { name: "Relationship" }).fill("brother");
    await detail().getByRole("textbox", { name: "Relationship" }).blur();
    await detail().getByRole("button", { name: "Add another emergency contact" }).waitFor();
    await detail().locator(".emergency-row .save-mark.good").first().waitFor();
    let client = await shell.call("client", { id: rowanId });
    assert.deepEqual(client.channels, ["whatsapp"]);
    assert.deepEqual(
      client.emergency_contacts.map(({ name: who, relationship, phone }) => ({ who, relationship, phone })),
      [{ who: "Sam Ashby", relationship: "brother", phone: null }],
    );

    await detail().getByRole("tab", { name: "Health & background" }).click();
    const notes = detail().getByRole("textbox", { name: "Medical information" });
    await notes.fill("Asthma <inhaler>");
    await notes.blur();
    await detail().locator(".save-mark.good").first().waitFor();
    client = await shell.call("client", { id: rowanId });
    assert.equal(client.fields.medical_notes, "Asthma <inhaler>");
    await detail().getByRole("tab", { name: "Contact" }).click();
  });

  let sessionId;
  let noteId;
  const body =
    "\\# not a heading\n\n1\\. not a list\n\n**Bold** and *slanted* &amp; &lt;b&gt;\n\n- one\n- two\n\n";

  test("a session note typed with the editor's shortcuts reads back the same after a lock", async () => {
    await detail().getByRole("button", { name: "New session", exact: true }).click();
    const editor = noteArea("Session note");
    await editor.waitFor();
    sessionId = (await shell.call("client_sessions", { contactId: rowanId }))[0].id;
    noteId = (await shell.call("session", { id: sessionId })).note.id;

    await detail().getByRole("textbox", { name: "Note title" }).fill("First meeting");
    await editor.click();
    const keys = page.keyboard;
    // The typing rules turn "# " and "1. " into blocks; undo right after
    // keeps them as the text typed.
    await keys.type("# ");
    await keys.press("Control+z");
    await keys.type("not a heading");
    await keys.press("Enter");
    await keys.type("1. ");
    await keys.press("Control+z");
    await keys.type("not a list");
    await keys.press("Enter");
    await keys.press("Control+b");
    await keys.type("Bold");
    await keys.press("Control+b");
    await keys.type(" and ");
    await keys.press("Control+i");
    await keys.type("slanted");
    await keys.press("Control+i");
    await keys.type(" & <b>");
    await keys.press("Enter");
    await keys.press("Control+l");
    await keys.type("one");
    await keys.press("Enter");
    await keys.type("two");
    await keys.press("Control+s");
    await page.waitForTimeout(300);
    assert.equal((await shell.call("note", { id: noteId })).body, body);
    assert.equal((await shell.call("note", { id: noteId })).title, "First meeting");

    await page.getByRole("button", { name: "Lock", exact: true }).click();
    await page.getByRole("button", { name: "Unlock with your password" }).click();
    await page.getByRole("button", { name: "Clients", exact: true }).click();
    await rowNamed("Rowan Ashby").click();
    await detail().getByRole("button", { name: /^Open session from / }).click();
    const reopened = noteArea("Session note");
    await reopened.waitFor();
    assert.equal(await reopened.locator("h1, h2, h3, ol").count(), 0);
    assert.deepEqual((await reopened.locator(":scope > p").allTextContents()).slice(0, 3), [
      "# not a heading",
      "1. not a list",
      "Bold and slanted & <b>",
    ]);
    assert.equal(await reopened.locator("strong").textContent(), "Bold");
    assert.equal(await reopened.locator("em").textContent(), "slanted");
    assert.deepEqual(await reopened.locator("ul > li").allTextContents(), ["one", "two"]);
    assert.equal(await detail().getByRole("textbox", { name: "Note title" }).inputValue(), "First meeting");
    assert.equal((await shell.call("note", { id: noteId })).body, body);
  });

  test("the session's facts and people refuse what the backend refuses", async () => {
    // One attendee: no remove button; a second brings both.
    assert.equal(await detail().getByRole("button", { name: /^Remove .* from this session$/ }).count(), 0);
    await detail().getByRole("button", { name: "Change the date, time, length or attendance" }).click();
    const minutes = detail().getByRole("spinbutton", { name: "Minutes" });
    const before = (await shell.call("session", { id: sessionId })).duration_minutes;
    for (const wrong of ["0", "1441"]) {
      await minutes.fill(wrong);
      await minutes.blur();
      await detail().locator(".detail-bar .save-mark.bad").filter({ hasText: "Duration is a number of minutes, like 60." }).waitFor();
      assert.equal((await shell.call("session", { id: sessionId })).duration_minutes, before);
    }
    await minutes.fill("50");
    await minutes.blur();
    await detail().locator(".detail-bar .save-mark.good").waitFor();
    await detail().getByRole("button", { name: "Done" }).click();
    await detail().locator(".session-facts").filter({ hasText: "50 min" }).waitFor();

    // A second person brings a remove button to both chips; taking them off
    // again leaves one chip without.
    await detail().getByRole("button", { name: "+ Person" }).click();
    await page.getByRole("combobox", { name: "Search by name or email" }).fill("adrian");
    await page.keyboard.press("Enter");
    const removers = detail().getByRole("button", { name: /^Remove .* from this session$/ });
    await detail().getByRole("button", { name: "Remove Adrian Fennimore from this session" }).waitFor();
    assert.equal(await removers.count(), 2);
    await detail().getByRole("button", { name: "Remove Adrian Fennimore from this session" }).click();
    await detail().locator(".person-chip").filter({ hasText: "Adrian" }).waitFor({ state: "detached" });
    assert.equal(await removers.count(), 0);
    assert.deepEqual((await shell.call("session", { id: sessionId })).attendees.map((person) => person.id), [rowanId]);
  });

  test("a session becomes a general note and back with the same note; refusals show under the bar", async () => {
    // With a label the switch is refused and the session stays open.
    await detail().getByRole("button", { name: "+ Label" }).click();
    await page.getByRole("textbox", { name: "Find or create, e.g. Couples" }).fill("Intake");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Escape");
    await detail().locator(".session-people .label-chip").filter({ hasText: "Intake" }).waitFor();
    await detail().getByRole("radio", { name: "General note" }).click();
    await detail().getByRole("alert").filter({ hasText: "Remove this session's labels first: a general note doesn't have them." }).waitFor();
    assert.equal(await detail().getByRole("radio", { name: "Session" }).getAttribute("aria-checked"), "true");
    await detail().getByRole("button", { name: "Remove label Intake" }).click();
    await detail().locator(".session-people .label-chip").waitFor({ state: "detached" });

    await detail().getByRole("radio", { name: "General note" }).click();
    await noteArea("General note").waitFor();
    assert.equal(await detail().getByRole("radio", { name: "General note" }).getAttribute("aria-checked"), "true");
    assert.deepEqual((await shell.call("client_notes", { id: rowanId })).map((note) => note.id), [noteId]);
    assert.deepEqual(await shell.call("client_sessions", { contactId: rowanId }), []);

    await detail().getByRole("radio", { name: "Session" }).click();
    await noteArea("Session note").waitFor();
    const [back] = await shell.call("client_sessions", { contactId: rowanId });
    assert.equal((await shell.call("session", { id: back.id })).note.id, noteId);
    assert.equal((await shell.call("note", { id: noteId })).body, body);

    // Recorded attendance other than attended keeps it a session.
    await detail().getByRole("button", { name: "Change the date, time, length or attendance" }).click();
    await detail().getByRole("combobox", { name: "Attendance" }).selectOption("cancelled");
    await detail().locator(".detail-bar .save-mark.good").waitFor();
    await detail().getByRole("radio", { name: "General note" }).click();
    await detail().getByRole("alert").filter({ hasText: "This session has its attendance recorded, so it stays a session." }).waitFor();
    assert.deepEqual(shell.problems, []);
  });
  test("a blank general note goes when left; a client binned comes back with Undo; the label filter counts", async () => {
    await detail().getByRole("button", { name: "‹ Rowan Ashby" }).click();
    await detail().getByRole("button", { name: "More actions" }).click();
    await page.getByRole("menuitem", { name: "New general note" }).click();
    const title = detail().getByRole("textbox", { name: "Note title" });
    await title.waitFor();
    assert.equal(await title.evaluate((element) => element === document.activeElement), true);
    assert.equal((await shell.call("client_notes", { id: rowanId })).length, 1);
    await detail().getByRole("button", { name: "‹ Rowan Ashby" }).click();
    await detail().getByRole("heading", { name: "Rowan Ashby" }).waitFor();
    assert.deepEqual(await shell.call("client_notes", { id: rowanId }), []);

    await detail().getByRole("tab", { name: "History" }).click();
    await detail().getByRole("tabpanel").getByText("Client added").first().waitFor();

    await detail().getByRole("button", { name: "More actions" }).click();
    await page.getByRole("menuitem", { name: "Move to bin…" }).click();
    const dialog = page.getByRole("alertdialog", { name: "Move Rowan Ashby to the bin?" });
    await dialog.getByText("Sessions only they attended go with them if it's erased.", { exact: false }).waitFor();
    await dialog.getByRole("button", { name: "Move to bin" }).click();
    await page.getByRole("status").filter({ hasText: "Rowan Ashby moved to the bin." }).waitFor();
    await rowNamed("Rowan Ashby").waitFor({ state: "detached" });
    await page.getByRole("status").getByRole("button", { name: "Undo" }).click();
    await detail().getByRole("heading", { name: "Rowan Ashby" }).waitFor();
    assert.equal(await rowNamed("Rowan Ashby").getAttribute("aria-current"), "true");

    // Ctrl+N starts a session with the chosen client; its bin has Undo.
    const sessionsBefore = (await shell.call("client_sessions", { contactId: rowanId })).length;
    await page.keyboard.press("Control+n");
    await noteArea("Session note").waitFor();
    const [started] = await shell.call("client_sessions", { contactId: rowanId });
    assert.equal((await shell.call("client_sessions", { contactId: rowanId })).length, sessionsBefore + 1);
    await detail().getByRole("button", { name: "Move session to bin" }).click();
    const binDialog = page.getByRole("alertdialog", { name: /^Move the .* session to the bin\?$/ });
    await binDialog.getByText("The session and its note stay in the bin for 30 days.", { exact: false }).waitFor();
    await binDialog.getByRole("button", { name: "Move to bin" }).click();
    await page.getByRole("status").filter({ hasText: "Session moved to the bin." }).getByRole("button", { name: "Undo" }).click();
    await noteArea("Session note").waitFor();
    assert.equal((await shell.call("session", { id: started.id })).note.body, "");
    await detail().getByRole("button", { name: "‹ Rowan Ashby" }).click();

    await list().getByRole("button", { name: "Filter by label" }).click();
    await page.getByRole("menuitemradio", { name: /^Current client/ }).click();
    const carrying = (await shell.call("clients")).filter((row) => row.label_ids.length > 0);
    const shown = await list().getByRole("listitem").count();
    assert.ok(shown > 0 && shown <= carrying.length);
    await list().getByText(`${shown} client${shown === 1 ? "" : "s"}`, { exact: true }).waitFor();
    await list().getByRole("button", { name: "Remove label Current client" }).click();
    assert.equal(await list().getByRole("listitem").count(), (await shell.call("clients")).length);
    assert.deepEqual(shell.problems, []);
  });
});
