import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { ClientExport } from "../../../src/backend/types";
import { FieldReferenceProvider } from "../../../src/state/fieldReference";
import { ExportCopyView } from "../../../src/screens/export/ExportCopyView";
import { ExportDialog } from "../../../src/screens/export/ExportDialog";
import { fakeBridge } from "../../support/fakeBridge";

vi.setConfig({ testTimeout: 30_000 });

function answer(exports: ClientExport["exports"] = []): ClientExport {
  return {
    client: {
      id: 7,
      fields: {
        title: null, first_name: "Ada", last_name: "Byron", pronouns: null, date_of_birth: null, mobile: null,
        other_phone: null, address_1: null, address_2: null, city: null, county: null, postcode: null, country: null,
        gp_name: null, gp_address: null, medical_notes: null, anything_else: null, default_fee: null, fee_currency: null,
      },
      source: "typed", created_at: "2026-01-01T10:00:00.000Z", updated_at: "2026-01-01T10:00:00.000Z",
      emails: [], emergency_contacts: [], channels: [], consents: [], label_ids: [],
    },
    sessions: [
      {
        id: 1, starts_at: "2026-02-01T10:00:00.000Z", duration_minutes: 50, attendance: null, label_ids: [],
        others: [{ id: 2, first_name: "Cy", last_name: "Dee" }, { id: 3, first_name: "Eve", last_name: null }],
        note_title: "Secret title", note: "Private words",
      },
    ],
    other_notes: [],
    timeline: [],
    exports,
  };
}

const entry = { id: 4, exported_at: "2026-01-05T09:00:00.000Z", reason: "Referral", requested_by: "GP", recipient: "Dr Lee" };

async function openDialog() {
  const onClose = vi.fn();
  render(<ExportDialog clientId={7} labels={[]} onClose={onClose} />);
  await screen.findByRole("heading", { name: "Export Ada Byron" });
  return onClose;
}

function completeForm() {
  fireEvent.change(screen.getByPlaceholderText("Who asked for it"), { target: { value: " Ada " } });
  fireEvent.change(screen.getByPlaceholderText("Who will receive it, and how"), { target: { value: "Ada by post" } });
}

describe("ExportDialog", () => {
  beforeEach(() => {
    fakeBridge.install();
    fakeBridge.answer("new_record_defaults", () => ({ session_minutes: 50, default_currency: "GBP" }));
    document.title = "Orrimel";
    vi.stubGlobal("requestAnimationFrame", (run: FrameRequestCallback) => setTimeout(() => run(0), 0));
  });
  afterEach(() => {
    fakeBridge.remove();
    vi.unstubAllGlobals();
  });

  it("sends the form with the document as shown, the trimmed password and the file name", async () => {
    fakeBridge.answer("client_export", () => answer());
    fakeBridge.answer("save_export", () => entry);
    await openDialog();
    // The title follows the dialog's render in an effect, which a loaded
    // machine may run after the heading is found.
    await waitFor(() =>
      expect(document.title).toMatch(/^Client record – Ada Byron – \d{4}-\d\d-\d\d at \d\d\.\d\d\.\d\d$/),
    );
    expect(document.body.textContent).toContain("with 2 other people");
    completeForm();
    fireEvent.change(screen.getByLabelText("Password to open the PDF"), { target: { value: "  abcdefghij  " } });
    fireEvent.click(screen.getByRole("button", { name: "Save PDF…" }));
    await waitFor(() => expect(fakeBridge.named("client_export")).toHaveLength(2));
    const [{ args }] = fakeBridge.named("save_export");
    const form = args.form as Record<string, unknown>;
    expect(args.id).toBe(7);
    expect(form).toMatchObject({
      reason: "Subject access request", requestedBy: " Ada ", recipient: "Ada by post",
      includeNotes: true, showNames: false, sessions: 1, password: "abcdefghij",
    });
    expect(form.fileName).toBe(document.title + ".pdf");
    expect(form.document).toMatch(/^<article class="print-doc" lang="en-GB">/);
    expect(form.document).toContain("Private words");
    // A new password after a save; the form stays.
    expect((screen.getByLabelText("Password to open the PDF") as HTMLInputElement).value).toMatch(/^.{4}-.{4}-.{4}-.{4}$/);
    expect((screen.getByPlaceholderText("Who asked for it") as HTMLInputElement).value).toBe(" Ada ");
  });

  it("leaves notes out when the field is off, names others when asked", async () => {
    fakeBridge.answer("client_export", () => answer());
    await openDialog();
    fireEvent.click(screen.getByLabelText("Include session notes"));
    expect(document.body.textContent).not.toContain("Private words");
    expect(document.body.textContent).not.toContain("Secret title");
    fireEvent.click(screen.getByLabelText("Name other people in shared sessions"));
    expect(document.body.textContent).toContain("with Cy Dee, Eve");
  });

  it("with note bodies turned off in the field reference, sends no notes and offers none", async () => {
    fakeBridge.answer("client_export", () => answer());
    fakeBridge.answer("bin_days", () => 30);
    fakeBridge.answer("field_reference", () => [
      { field: "notes.body", group: "notes", label: "Note", hint: null, guidance: null, example: null, in_export: false, changed: true },
      { field: "sessions.duration_minutes", group: "sessions", label: "Length", hint: null, guidance: null, example: null, in_export: false, changed: true },
    ]);
    fakeBridge.answer("save_export", () => null);
    render(
      <FieldReferenceProvider>
        <ExportDialog clientId={7} labels={[]} onClose={() => undefined} />
      </FieldReferenceProvider>,
    );
    await screen.findByRole("heading", { name: "Export Ada Byron" });
    await waitFor(() => expect((screen.getByLabelText("Include session notes") as HTMLInputElement).disabled).toBe(true));
    expect((screen.getByLabelText("Include session notes") as HTMLInputElement).checked).toBe(false);
    expect(document.body.textContent).not.toContain("Private words");
    expect(document.body.textContent).not.toContain("Secret title");
    expect(document.body.textContent).not.toContain("50 minutes");
    completeForm();
    fireEvent.click(screen.getByRole("button", { name: "Save PDF…" }));
    await waitFor(() => expect(fakeBridge.named("save_export")).toHaveLength(1));
    expect((fakeBridge.named("save_export")[0].args.form as Record<string, unknown>).includeNotes).toBe(false);
  });

  it("shows a failed save's text unchanged and keeps the password; a cancelled panel does nothing", async () => {
    fakeBridge.answer("client_export", () => answer());
    let reply: () => unknown = () => null;
    fakeBridge.answer("save_export", () => reply());
    await openDialog();
    completeForm();
    const typed = (screen.getByLabelText("Password to open the PDF") as HTMLInputElement).value;
    fireEvent.click(screen.getByRole("button", { name: "Save PDF…" }));
    await waitFor(() => expect((screen.getByRole("button", { name: "Save PDF…" }) as HTMLButtonElement).disabled).toBe(false));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(fakeBridge.named("client_export")).toHaveLength(1);

    reply = () => {
      throw new Error("Orrimel locked before the PDF was made. Nothing was saved.");
    };
    fireEvent.click(screen.getByRole("button", { name: "Save PDF…" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Orrimel locked before the PDF was made. Nothing was saved.");
    expect((screen.getByLabelText("Password to open the PDF") as HTMLInputElement).value).toBe(typed);
  });

  it("puts the window title back on close, and Escape in the copy view closes only the copy", async () => {
    fakeBridge.answer("client_export", () => answer([entry]));
    fakeBridge.answer("export_document", () => null);
    const onClose = await openDialog();
    fireEvent.click(screen.getByRole("button", { name: "View what was exported" }));
    await screen.findByText("A copy wasn't kept for this export. Copies are kept for exports saved from now on.");
    fireEvent.keyDown(window, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "What was exported" })).toBeNull());
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("ExportCopyView", () => {
  beforeEach(() => fakeBridge.install());
  afterEach(() => fakeBridge.remove());

  it("shows the stored copy through the allow-list", async () => {
    fakeBridge.answer("export_document", () =>
      '<article class="print-doc"><h1 onclick="alert(1)">Kept</h1><script>window.hit = 1</script>' +
        '<p><a href="javascript:alert(1)">link</a></p></article>',
    );
    render(<ExportCopyView exportId={4} onClose={() => undefined} />);
    await screen.findByRole("heading", { name: "Kept" });
    const shown = document.querySelector(".export-copy .export-preview")!.innerHTML;
    expect(shown).toBe('<div><article class="print-doc"><h1>Kept</h1><p>link</p></article></div>');
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Close" }));
  });

  it("shows a failure as an alert", async () => {
    fakeBridge.answer("export_document", () => {
      throw new Error("Orrimel is locked.");
    });
    render(<ExportCopyView exportId={4} onClose={() => undefined} />);
    expect((await screen.findByRole("alert")).textContent).toBe("Orrimel is locked.");
  });
});

// The unmount path restores the title (Close in the shell unmounts the dialog).
describe("the window title", () => {
  beforeEach(() => {
    fakeBridge.install();
    fakeBridge.answer("new_record_defaults", () => ({ session_minutes: 50, default_currency: "GBP" }));
  });
  afterEach(() => fakeBridge.remove());
  it("comes back when the dialog goes", async () => {
    document.title = "Orrimel";
    fakeBridge.answer("client_export", () => answer());
    const { unmount } = render(<ExportDialog clientId={7} labels={[]} onClose={() => undefined} />);
    await screen.findByRole("heading", { name: "Export Ada Byron" });
    await waitFor(() => expect(document.title).not.toBe("Orrimel"));
    act(() => unmount());
    expect(document.title).toBe("Orrimel");
  });
});
