import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";

import type { Label } from "../../src/backend/types";
import { LabelChip } from "../../src/components/LabelChip";
import { LabelPicker } from "../../src/components/LabelPicker";
import { foldForSearch, PersonPicker, suggestPeople, type PickablePerson } from "../../src/components/PersonPicker";
import { setFormatSettings } from "../../src/i18n/format";
import { startTexts, t } from "../../src/i18n/texts";

beforeAll(() => {
  startTexts("en-GB");
  setFormatSettings({ locale: "en-GB" });
});
afterEach(cleanup);

const LABELS: Label[] = [
  { id: 1, name: "Current client", colour: "teal", applies_to: "contact" },
  { id: 2, name: "Waiting list", colour: null, applies_to: "contact" },
  { id: 3, name: "Couples", colour: "rose", applies_to: "session" },
  { id: 4, name: "Current", colour: "blue", applies_to: "contact" },
];

describe("LabelChip", () => {
  it("shows the name in the label's colour, slate without one, with a remove button when asked", () => {
    const remove = vi.fn();
    const { container } = render(
      <>
        <LabelChip label={LABELS[0]} />
        <LabelChip label={LABELS[1]} onRemove={remove} />
      </>,
    );
    const [teal, slate] = container.querySelectorAll(".label-chip");
    expect(teal.className).toContain("label-teal");
    expect(teal.querySelector("button")).toBeNull();
    expect(slate.className).toContain("label-slate");
    fireEvent.click(screen.getByRole("button", { name: t("labels.remove", { name: "Waiting list" }) }));
    expect(remove).toHaveBeenCalledTimes(1);
  });
});

describe("LabelPicker", () => {
  function open(chosen: number[] = [4]) {
    const toggle = vi.fn();
    const create = vi.fn();
    render(<LabelPicker labels={LABELS} chosen={chosen} kind="contact" toggle={toggle} create={create} />);
    fireEvent.click(screen.getByRole("button", { name: `+ ${t("labels.label")}` }));
    const dialog = screen.getByRole("dialog", { name: t("labels.labels") });
    const input = within(dialog).getByPlaceholderText(t("labels.findContact"));
    return { toggle, create, dialog, input };
  }

  it("lists only labels of its kind, chosen ones as chips that remove", () => {
    const { toggle, dialog } = open();
    expect(within(dialog).getAllByRole("checkbox")).toHaveLength(3);
    expect(screen.queryByText("Couples")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: t("labels.remove", { name: "Current" }) }));
    expect(toggle).toHaveBeenCalledWith(LABELS[3], false);
  });

  it("offers no Create for an existing name in any case; Enter toggles it when it is listed first", () => {
    const { toggle, create, dialog, input } = open();
    fireEvent.change(input, { target: { value: "  CURRENT " } });
    expect(within(dialog).queryByRole("button", { name: /Create|create/ })).toBeNull();
    expect(within(dialog).getAllByRole("checkbox")).toHaveLength(2);
    // "Current client" is listed first: Enter does nothing else.
    fireEvent.keyDown(input, { key: "Enter" });
    expect(toggle).not.toHaveBeenCalled();
    expect(create).not.toHaveBeenCalled();

    fireEvent.change(input, { target: { value: "waiting LIST" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(toggle).toHaveBeenCalledWith(LABELS[1], true);
    expect((input as HTMLInputElement).value).toBe("");
  });

  it("creates a label from the button or Enter and empties the input", () => {
    const { create, dialog, input } = open();
    fireEvent.change(input, { target: { value: " New one " } });
    fireEvent.click(within(dialog).getByRole("button", { name: t("labels.create", { name: "New one" }) }));
    expect(create).toHaveBeenLastCalledWith("New one");
    expect((input as HTMLInputElement).value).toBe("");
    fireEvent.change(input, { target: { value: "Other" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(create).toHaveBeenLastCalledWith("Other");
  });

  it("keeps the input after a check box, closes on Escape and on a press outside", () => {
    const { toggle, dialog, input } = open([]);
    fireEvent.change(input, { target: { value: "wait" } });
    fireEvent.click(within(dialog).getByRole("checkbox"));
    expect(toggle).toHaveBeenCalledWith(LABELS[1], true);
    expect((input as HTMLInputElement).value).toBe("wait");
    fireEvent.keyDown(input, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: `+ ${t("labels.label")}` }));
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("closes on Escape from one of its check boxes and gives the focus back to its button", () => {
    const { dialog } = open([]);
    const box = within(dialog).getAllByRole("checkbox")[0];
    box.focus();
    fireEvent.keyDown(box, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: `+ ${t("labels.label")}` }));
  });

  it("says there are no labels yet", () => {
    render(<LabelPicker labels={[]} chosen={[]} kind="session" toggle={() => {}} create={() => {}} />);
    fireEvent.click(screen.getByRole("button"));
    expect(screen.getByText(t("labels.none"))).toBeTruthy();
    expect(screen.getByPlaceholderText(t("labels.findSession"))).toBeTruthy();
  });
});

describe("PersonPicker", () => {
  const person = (id: number, first: string, last: string, email?: string): PickablePerson => ({
    id,
    first_name: first,
    last_name: last,
    email,
  });

  it.each([
    ["Zoë", "zoe"],
    ["ÉLODIE", "elodie"],
    ["Ångström", "angstrom"],
    ["straße", "straße"],
  ])("folds %j to %j", (text, folded) => {
    expect(foldForSearch(text)).toBe(folded);
  });

  it("finds accented names typed without accents, in any case, by every word", () => {
    const people = [person(1, "Zoë", "Brontë"), person(2, "Zoe", "Smith", "zoe@example.org"), person(3, "Ana", "Müller")];
    expect(suggestPeople(people, "ZOE").map((p) => p.id)).toEqual([1, 2]);
    expect(suggestPeople(people, "zoe bronte").map((p) => p.id)).toEqual([1]);
    expect(suggestPeople(people, "example").map((p) => p.id)).toEqual([2]);
    expect(suggestPeople(people, "muller").map((p) => p.id)).toEqual([3]);
  });

  it("lists the first 50 of 120 by name for an empty input", () => {
    const people = Array.from({ length: 120 }, (_, i) => person(i, `Person ${120 - i}`, "X"));
    const shown = suggestPeople(people, "");
    expect(shown).toHaveLength(50);
    expect(shown[0].first_name).toBe("Person 1");
    expect(shown[49].first_name).toBe("Person 50");
  });

  it("moves with the arrow keys within the list and picks with Enter", () => {
    const pick = vi.fn();
    const people = [person(1, "Cara", "A"), person(2, "Abe", "B"), person(3, "Bea", "C", "bea@example.org")];
    render(<PersonPicker people={people} pick={pick} />);
    fireEvent.click(screen.getByRole("button", { name: `+ ${t("people.person")}` }));
    const input = screen.getByRole("combobox");
    expect(document.activeElement).toBe(input);
    const selected = () => screen.getAllByRole("option").findIndex((option) => option.getAttribute("aria-selected") === "true");
    expect(screen.getAllByRole("option").map((option) => option.textContent)).toEqual(["Abe B", "Bea C bea@example.org", "Cara A"]);
    expect(selected()).toBe(0);
    fireEvent.keyDown(input, { key: "ArrowUp" });
    expect(selected()).toBe(0);
    for (let i = 0; i < 4; i++) fireEvent.keyDown(input, { key: "ArrowDown" });
    expect(selected()).toBe(2);
    expect(input.getAttribute("aria-activedescendant")).toBe(screen.getAllByRole("option")[2].id);
    fireEvent.keyDown(input, { key: "Enter" });
    expect(pick).toHaveBeenCalledWith(1);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("resets the active option when typing, picks by click, and says when nobody matches", () => {
    const pick = vi.fn();
    render(<PersonPicker people={[person(1, "Ann", "A"), person(2, "Anna", "B")]} pick={pick} />);
    fireEvent.click(screen.getByRole("button"));
    const input = screen.getByRole("combobox");
    fireEvent.keyDown(input, { key: "ArrowDown" });
    fireEvent.change(input, { target: { value: "an" } });
    expect(screen.getAllByRole("option")[0].getAttribute("aria-selected")).toBe("true");
    fireEvent.mouseMove(screen.getAllByRole("option")[1]);
    expect(screen.getAllByRole("option")[1].getAttribute("aria-selected")).toBe("true");
    fireEvent.change(input, { target: { value: "  zed " } });
    expect(screen.getByText(t("people.noMatch", { query: "zed" }))).toBeTruthy();
    fireEvent.change(input, { target: { value: "anna" } });
    fireEvent.click(screen.getByRole("option"));
    expect(pick).toHaveBeenCalledWith(2);
    fireEvent.click(screen.getByRole("button"));
    expect((screen.getByRole("combobox") as HTMLInputElement).value).toBe("");
    fireEvent.keyDown(screen.getByRole("combobox"), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
