import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { ExecutorListStatus, ExecutorStatus } from "../../../src/backend/executors";
import { ExecutorSettings } from "../../../src/screens/settings/executors/ExecutorSettings";
import { folderText } from "../../../src/screens/settings/executors/model";
import { fakeBridge } from "../../support/fakeBridge";

vi.setConfig({ testTimeout: 30_000 });

async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

function list(id: number, names: string[], more: Partial<ExecutorListStatus> = {}): ExecutorListStatus {
  return {
    id,
    folder: null,
    file_name: "Sam Reed – Orrimel contact list.pdf",
    executors: names.map((name, at) => ({ id: id * 10 + at, name })),
    saved: false,
    last_written: null,
    clients: null,
    has_password: true,
    error: null,
    ...more,
  };
}

function status(more: Partial<ExecutorStatus> = {}): ExecutorStatus {
  return {
    provider: "icloud",
    label_ids: [1],
    therapist_name: "Sam Reed",
    registration: "",
    notes: "",
    icloud_available: true,
    google_available: false,
    error: null,
    lists: [],
    ...more,
  };
}

const LABELS = [
  { id: 1, name: "Current", colour: null, applies_to: "contact" },
  { id: 2, name: "Waiting", colour: null, applies_to: "contact" },
  { id: 3, name: "Online", colour: null, applies_to: "session" },
];

async function show(answer: ExecutorStatus, log: unknown[] = []) {
  fakeBridge.answer("executor_status", () => answer);
  fakeBridge.answer("executor_log", () => log);
  fakeBridge.answer("labels", () => LABELS);
  const view = render(<ExecutorSettings />);
  await settle();
  return view;
}

beforeEach(() => fakeBridge.install());
afterEach(() => fakeBridge.remove());

describe("folderText", () => {
  it.each([
    ["/home/sam/Library/Mobile Documents/com~apple~CloudDocs/Executors/Bo", "iCloud Drive › Executors › Bo"],
    ["/home/sam/Documents/Lists", "iCloud Drive › Documents › Lists"],
    ["/Users/sam/Desktop", "iCloud Drive › Desktop"],
    ["/home/sam/DocumentsOld/x", "home › sam › DocumentsOld › x"],
    ["/home/sam/Library/CloudStorage/GoogleDrive-sam@example.org/My Drive/Executors", "Google Drive › My Drive › Executors"],
  ])("%s reads %s", (path, text) => {
    expect(folderText(path)).toBe(text);
  });
});

describe("ExecutorSettings", () => {
  it("changes the service at once while no list has a folder and ignores the current one", async () => {
    await show(status({ provider: "icloud", google_available: true, lists: [list(1, ["Bo"])] }));
    const radios = within(screen.getByRole("radiogroup"));
    fireEvent.click(radios.getByRole("radio", { name: "iCloud Drive" }));
    fireEvent.click(radios.getByRole("radio", { name: "Google Drive" }));
    await settle();
    expect(fakeBridge.named("set_executor_provider").map((call) => call.args)).toEqual([{ provider: "google" }]);
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("asks before a service change empties the folders, and leaves all choices unticked for an unknown service", async () => {
    await show(status({ provider: "dropbox", lists: [list(1, ["Bo"], { folder: "/home/sam/Documents/Bo" })] }));
    const radios = within(screen.getByRole("radiogroup"));
    expect(radios.queryByRole("radio", { checked: true })).toBeNull();
    expect((radios.getByRole("radio", { name: /Google Drive/ }) as HTMLInputElement).disabled).toBe(true);
    expect(screen.getByText("(folder not found on this computer)")).toBeTruthy();
    fireEvent.click(radios.getByRole("radio", { name: "Off" }));
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByRole("heading").textContent).toBe("Turn executor lists off?");
    fireEvent.click(within(dialog).getByRole("button", { name: "Turn off" }));
    await settle();
    expect(fakeBridge.named("set_executor_provider")[0].args).toEqual({ provider: null });
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("shows each list's state: no service, no folder yet, saving, updated, and its own error", async () => {
    await show(
      status({
        provider: null,
        lists: [
          list(1, ["Ann"]),
          list(2, ["Bo", "Cy", "Di"], { folder: "/home/sam/Documents/B", last_written: "2020-01-02T10:00:00.000Z", clients: 4 }),
          list(3, ["Ed"], { folder: "/home/sam/Documents/E", saved: true, last_written: "2020-01-02T10:00:00.000Z", clients: 1 }),
          list(4, ["Flo"], { folder: "/home/sam/Documents/F", error: "There's no password for this list on this computer yet." }),
        ],
      }),
    );
    const rows = screen.getAllByRole("listitem");
    expect(within(rows[0]).getByText("Choose where lists are kept first.")).toBeTruthy();
    expect(within(rows[0]).queryByRole("button", { name: "Choose folder…" })).toBeNull();
    expect((within(rows[0]).getByRole("button", { name: "No folder yet" }) as HTMLButtonElement).disabled).toBe(true);
    expect(within(rows[1]).getByText("Bo, Cy and Di")).toBeTruthy();
    expect(within(rows[1]).getByText("Saving…")).toBeTruthy();
    expect(within(rows[1]).getByRole("button", { name: "Show the folder in the file manager" })).toBeTruthy();
    expect(within(rows[1]).getByRole("button", { name: "iCloud Drive › Documents › B" })).toBeTruthy();
    expect(within(rows[2]).getByText(/^Updated 2 Jan 2020 at .+, 1 client$/)).toBeTruthy();
    expect(within(rows[2]).getByRole("button", { name: "Show the list in the file manager" })).toBeTruthy();
    expect(within(rows[3]).getByRole("alert").textContent).toBe("There's no password for this list on this computer yet.");
    expect(within(rows[0]).queryByRole("menuitem")).toBeNull();
  });

  it("keeps the only ticked label, warns when none is chosen, and ticks with the current ids", async () => {
    const view = await show(status({ label_ids: [1] }));
    const only = screen.getByRole("checkbox", { name: "Current" }) as HTMLInputElement;
    expect(only.checked && only.disabled).toBe(true);
    expect(screen.queryByRole("checkbox", { name: "Online" })).toBeNull();
    fireEvent.click(screen.getByRole("checkbox", { name: "Waiting" }));
    await settle();
    expect(fakeBridge.named("set_executor_labels")[0].args).toEqual({ labelIds: [1, 2] });
    view.unmount();
    await show(status({ label_ids: [] }));
    expect(screen.getByText(/No label is chosen/)).toBeTruthy();
  });

  it("shows 10 of 11 log rows until all are asked for", async () => {
    const rows = Array.from({ length: 11 }, (_, i) => ({
      id: 11 - i,
      list_id: 1,
      executors: `Person ${i}`,
      at: "2020-03-04T09:00:00.000Z",
      event: i === 0 ? "removed" : "written",
      clients: 2,
      file: "x.pdf",
    }));
    await show(status(), rows);
    const table = screen.getByRole("table");
    expect(within(table).getAllByRole("row")).toHaveLength(11);
    expect(within(table).getByText("List removed from the folder")).toBeTruthy();
    expect(within(table).getAllByText("List saved, 2 clients")).toHaveLength(9);
    fireEvent.click(screen.getByRole("button", { name: "Show all 11" }));
    expect(within(table).getAllByRole("row")).toHaveLength(12);
    expect(screen.getByRole("button", { name: "Show fewer" })).toBeTruthy();
  });

  it("takes someone off with a new password shown on the row by default, and none when the box is unticked", async () => {
    let next = 0;
    fakeBridge.answer("remove_executor", (args) => (args.newPassword ? `NEW${++next}-AAAA-BBBB-CCCC` : null));
    await show(status({ lists: [list(1, ["Bo", "Cy", "Di"], { folder: "/home/sam/Documents/B" })] }));
    const takeOff = async (name: string, untick: boolean) => {
      fireEvent.click(screen.getByRole("button", { name: `More for ${name}` }));
      fireEvent.click(screen.getByRole("menuitem", { name: "Take off this list…" }));
      const dialog = screen.getByRole("alertdialog");
      const box = within(dialog).getByRole("checkbox") as HTMLInputElement;
      expect(box.checked).toBe(true);
      if (untick) fireEvent.click(box);
      fireEvent.click(within(dialog).getByRole("button", { name: "Take off list" }));
      await settle();
    };
    await takeOff("Cy", true);
    expect(fakeBridge.named("remove_executor")[0].args).toEqual({ id: 11, newPassword: false });
    expect(screen.queryByRole("textbox", { name: /^Password for/ })).toBeNull();
    await takeOff("Di", false);
    const field = screen.getByRole("textbox", { name: "Password for the list of Bo, Cy and Di" }) as HTMLInputElement;
    expect(field.value).toBe("NEW1-AAAA-BBBB-CCCC");
    expect((screen.getByRole("button", { name: "Password…" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Hide" }));
    expect(screen.queryByRole("textbox", { name: /^Password for/ })).toBeNull();
  });

  it("adds a new list and opens its folder choice, keeping blank names unsent", async () => {
    fakeBridge.answer("add_executor_list", () => 7);
    fakeBridge.answer("choose_executor_folder", () => true);
    await show(status({ lists: [list(1, ["Bo"])] }));
    const field = screen.getByRole("textbox", { name: "New executor's name" }) as HTMLInputElement;
    const add = screen.getByRole("button", { name: "Add executor with a new list" }) as HTMLButtonElement;
    fireEvent.change(field, { target: { value: "   " } });
    expect(add.disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Add someone…" }));
    expect((screen.getByRole("button", { name: "Add" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: " Eve " } });
    fireEvent.click(add);
    await settle();
    expect(fakeBridge.named("add_executor_list")[0].args).toEqual({ name: " Eve " });
    expect(fakeBridge.named("choose_executor_folder")[0].args).toEqual({ id: 7 });
    expect(field.value).toBe("");
  });

  it("shows a failed action's text in the error line and keeps the typed name", async () => {
    fakeBridge.answer("add_executor_list", () => {
      throw "There's already an executor with that name.";
    });
    await show(status({ lists: [list(1, ["Bo"])] }));
    const field = screen.getByRole("textbox", { name: "New executor's name" }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: "bo" } });
    fireEvent.click(screen.getByRole("button", { name: "Add executor with a new list" }));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("There's already an executor with that name.");
    expect(field.value).toBe("bo");
    expect(fakeBridge.named("choose_executor_folder")).toHaveLength(0);
  });

  it("saves a detail on leaving only when it changed", async () => {
    await show(status({ therapist_name: "Sam Reed" }));
    const name = screen.getByRole("textbox", { name: "Your name" });
    fireEvent.change(name, { target: { value: " Sam Reed " } });
    fireEvent.blur(name);
    fireEvent.change(name, { target: { value: "Sam Reid" } });
    fireEvent.blur(name);
    await settle();
    expect(fakeBridge.named("set_executor_detail").map((call) => call.args)).toEqual([
      { field: "therapist_name", value: "Sam Reid" },
    ]);
  });
});
