import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { FieldReferenceProvider } from "../../../src/state/fieldReference";
import { aboutText } from "../../../src/screens/settings/AboutSection";
import { FieldsSection } from "../../../src/screens/settings/FieldsSection";
import { LabelsSection } from "../../../src/screens/settings/LabelsSection";
import { SampleDataSection } from "../../../src/screens/settings/SampleDataSection";
import { fakeBridge } from "../../support/fakeBridge";

// Rendering whole sections in jsdom is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

async function settle() {
  await act(async () => {
    for (let i = 0; i < 8; i++) await Promise.resolve();
  });
}

beforeEach(() => fakeBridge.install());
afterEach(() => fakeBridge.remove());

const use = (id: number, name: string, applies_to: string, uses: number) => ({ id, name, colour: null, applies_to, uses });

describe("LabelsSection", () => {
  it("lists both kinds, names a label's uses in its delete text, and keeps a refusal in the dialog", async () => {
    fakeBridge.answer("label_uses", () => [use(1, "Couples", "contact", 0), use(2, "Online", "session", 3)]);
    fakeBridge.answer("delete_label", () => {
      throw "This label decides who's on your executor contact lists.";
    });
    render(<LabelsSection onChanged={() => {}} />);
    await settle();
    expect(screen.getByText("0 clients")).toBeTruthy();
    expect(screen.getByText("3 sessions")).toBeTruthy();
    const colours = screen.getByRole("radiogroup", { name: "Colour of the Couples label" });
    expect(within(colours).getByRole("radio", { checked: true }).getAttribute("aria-label")).toBe("Slate");
    fireEvent.click(screen.getByRole("button", { name: "Delete the Couples label" }));
    expect(screen.getByText("Nothing uses it at the moment. The clients themselves aren't changed.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete the Online label" }));
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByText("It's taken off 3 sessions. The sessions themselves aren't changed.")).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Delete label" }));
    await settle();
    expect(within(dialog).getByRole("alert").textContent).toBe("This label decides who's on your executor contact lists.");
  });

  it("puts the stored name back after a refused rename and shows why", async () => {
    fakeBridge.answer("label_uses", () => [use(1, "Couples", "contact", 2), use(4, "Waiting", "contact", 1)]);
    fakeBridge.answer("rename_label", () => {
      throw "There's already a label with that name.";
    });
    render(<LabelsSection onChanged={() => {}} />);
    await settle();
    const field = screen.getByRole("textbox", { name: "Name of the Couples label" }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: "waiting" } });
    fireEvent.blur(field);
    await settle();
    expect(fakeBridge.named("rename_label")[0].args).toEqual({ id: 1, name: "waiting" });
    expect(field.value).toBe("Couples");
    expect(screen.getByRole("alert").textContent).toBe("There's already a label with that name.");
    for (const add of screen.getAllByRole("button", { name: "Add" })) expect((add as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("FieldsSection", () => {
  const ref = (field: string, group: string, label: string, extra = {}) => ({
    field,
    group,
    label,
    hint: null,
    guidance: null,
    example: null,
    in_export: true,
    changed: false,
    ...extra,
  });

  it("filters by text and by changes, in runs of one group", async () => {
    fakeBridge.answer("bin_days", () => 30);
    fakeBridge.answer("field_reference", () => [
      ref("contacts.title", "Details", "Title"),
      ref("contacts.mobile", "Contact", "Mobile", { changed: true, label: "Cell" }),
      ref("contacts.city", "Contact", "Town or city", { in_export: false }),
      ref("sessions.attendance", "Sessions", "Attendance", { guidance: "Record who came" }),
    ]);
    render(
      <FieldReferenceProvider>
        <FieldsSection />
      </FieldReferenceProvider>,
    );
    await settle();
    expect(screen.getAllByRole("heading", { level: 2 }).map((h) => h.textContent)).toEqual(["Details", "Contact", "Sessions"]);
    fireEvent.click(screen.getByRole("checkbox", { name: "Only ones I've changed" }));
    expect(screen.getAllByRole("heading", { level: 2 }).map((h) => h.textContent)).toEqual(["Contact"]);
    expect(screen.getAllByRole("button", { name: "Reset to the starting text" })).toHaveLength(1);
    fireEvent.click(screen.getByRole("checkbox", { name: "Only ones I've changed" }));
    fireEvent.change(screen.getByRole("searchbox", { name: "Search fields" }), { target: { value: "  WHO came " } });
    expect(screen.getAllByRole("heading", { level: 2 }).map((h) => h.textContent)).toEqual(["Sessions"]);
    fireEvent.change(screen.getByRole("searchbox", { name: "Search fields" }), { target: { value: "nothing like it" } });
    expect(screen.getByText("No fields match.")).toBeTruthy();
  });
});

describe("SampleDataSection", () => {
  it("loads the sample and reports what came, then offers removal", async () => {
    let count = 0;
    fakeBridge.answer("sample_status", () => count);
    fakeBridge.answer("load_sample_data", () => {
      count = 18;
      return { clients: 18, sessions: 53 };
    });
    let changed = 0;
    render(<SampleDataSection onChanged={() => changed++} />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Load sample clients" }));
    await settle();
    expect(screen.getByText("Added 18 clients and 53 sessions.")).toBeTruthy();
    expect(screen.getByText("18 sample clients are loaded.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Remove sample data" })).toBeTruthy();
    expect(changed).toBe(1);
  });
});

describe("aboutText", () => {
  it("writes the build for a problem report", () => {
    const info = { version: "1.2", build: "7", commit: "abc123", changed: true, dev_build: true, macos: "Debian GNU/Linux 12 (bookworm)" };
    expect(aboutText(info)).toBe("Orrimel 1.2 (7) abc123+ dev · Debian GNU/Linux 12 (bookworm)");
    expect(aboutText({ ...info, changed: false, dev_build: false })).toBe("Orrimel 1.2 (7) abc123 · Debian GNU/Linux 12 (bookworm)");
  });
});
