import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import {
  DEFAULT_BIN_DAYS,
  FieldReferenceProvider,
  translateFieldReference,
  useFieldReference,
} from "../../src/state/fieldReference";
import type { FieldReferenceEntry } from "../../src/backend/types";
import { texts } from "../../src/i18n/texts";
import { fakeBridge } from "../support/fakeBridge";

const mobile: FieldReferenceEntry = {
  field: "contacts.mobile",
  group: "Contact",
  label: "Mobile",
  hint: "The number they're happy to be called or texted on",
  guidance: null,
  example: null,
  in_export: true,
  changed: false,
};

describe("translateFieldReference", () => {
  afterEach(async () => {
    await texts.changeLanguage("en-GB");
  });

  it.each([
    ["en-US", "Cell phone", "The number they're happy to be called or texted on", "Contact"],
    ["de", "Mobil", "Die Nummer, unter der die Person angerufen oder per SMS erreicht werden möchte", "Kontakt"],
  ])("shows the built-in texts in %s", async (language, label, hint, group) => {
    await texts.changeLanguage(language);
    const [shown] = translateFieldReference([mobile]);
    expect([shown.label, shown.hint, shown.group]).toEqual([label, hint, group]);
  });

  it("shows a user's own text as typed in every language, and an unknown field unchanged", async () => {
    await texts.changeLanguage("de");
    const own = { ...mobile, label: "Work mobile", group: "My group", changed: true };
    const unknown = { ...mobile, field: "contacts.shoe_size", label: "Mobile" };
    const [a, b] = translateFieldReference([own, unknown]);
    expect([a.label, a.hint, a.group]).toEqual(["Work mobile", "Die Nummer, unter der die Person angerufen oder per SMS erreicht werden möchte", "My group"]);
    expect(b.label).toBe("Mobile");
  });
});

function Show() {
  const { binDays, fieldProps, fieldName, refs } = useFieldReference();
  return (
    <p data-testid="shown">
      {[binDays, refs.length, fieldProps("contacts.mobile", "Phone").label, fieldProps("contacts.nope").label, fieldName("contacts", "mobile"), fieldName("sessions", "attendance")].join("|")}
    </p>
  );
}

describe("FieldReferenceProvider", () => {
  beforeEach(() => fakeBridge.install());
  afterEach(() => fakeBridge.remove());

  it("answers fallbacks outside a provider and before the first answer", () => {
    render(<Show />);
    expect(screen.getByTestId("shown").textContent).toBe(`${DEFAULT_BIN_DAYS}|0|Phone|contacts.nope|Mobile|Attendance`);
  });

  it("holds the field reference and the bin period once both answer, and keeps them when a reload fails", async () => {
    fakeBridge.answer("field_reference", () => [mobile]);
    fakeBridge.answer("bin_days", () => 45);
    let reload: () => void = () => undefined;
    function Grab() {
      reload = useFieldReference().reload;
      return null;
    }
    await act(async () => {
      render(
        <FieldReferenceProvider>
          <Show />
          <Grab />
        </FieldReferenceProvider>,
      );
    });
    expect(screen.getByTestId("shown").textContent).toBe("45|1|Mobile|contacts.nope|Mobile|Attendance");
    fakeBridge.answer("bin_days", () => {
      throw "Orrimel is locked.";
    });
    await act(async () => reload());
    expect(screen.getByTestId("shown").textContent).toBe("45|1|Mobile|contacts.nope|Mobile|Attendance");
  });
});
