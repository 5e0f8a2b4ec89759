import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { FieldReferenceProvider } from "../../../src/state/fieldReference";
import { ToastProvider } from "../../../src/components/Toast";
import { AutoLockSetting } from "../../../src/screens/settings/AutoLockSetting";
import { BinPeriodSection, RetentionSection } from "../../../src/screens/settings/RetentionSection";
import { SETTINGS_GROUPS, type SettingsSection } from "../../../src/screens/settings/sections";
import { SettingsView } from "../../../src/screens/settings/SettingsView";
import { languageRequestUrl } from "../../../src/screens/settings/LanguageSection";
import { tableName } from "../../../src/screens/settings/VaultSettings";
import { fakeBridge } from "../../support/fakeBridge";

// Rendering whole sections in jsdom is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

async function settle() {
  await act(async () => {
    for (let i = 0; i < 6; i++) await Promise.resolve();
  });
}

beforeEach(() => fakeBridge.install());
afterEach(() => fakeBridge.remove());

function leaveWith(input: HTMLElement, value: string) {
  fireEvent.focus(input);
  fireEvent.change(input, { target: { value } });
  fireEvent.blur(input);
}

describe("SettingsView", () => {
  function Harness({ start }: { start: SettingsSection }) {
    const [section, setSection] = useState<SettingsSection>(start);
    return (
      <ToastProvider>
        <SettingsView section={section} onSection={setSection} status={() => null} backupProblem onChanged={() => {}} onOpen={() => {}} />
      </ToastProvider>
    );
  }

  it("walks every section with the arrow keys and stops at both ends", async () => {
    render(<Harness start="language" />);
    const order = SETTINGS_GROUPS.flat();
    const nav = screen.getByRole("navigation", { name: "Settings sections" });
    fireEvent.keyDown(nav, { key: "ArrowUp" });
    expect(screen.getByRole("button", { current: "page" }).getAttribute("data-section")).toBe("language");
    for (const expected of order.slice(1)) {
      fireEvent.keyDown(nav, { key: "ArrowDown" });
      const current = screen.getByRole("button", { current: "page" });
      expect(current.getAttribute("data-section")).toBe(expected);
      expect(document.activeElement).toBe(current);
    }
    fireEvent.keyDown(nav, { key: "ArrowDown" });
    expect(screen.getByRole("button", { current: "page" }).getAttribute("data-section")).toBe("about");
    expect(screen.getByRole("heading", { level: 1, name: "About" })).toBeTruthy();
    expect(screen.getByRole("img", { name: "Needs attention" })).toBeTruthy();
    await settle();
  });
});

describe("number settings", () => {
  it("refuses 0 and 61 minutes, shows the refusal and the stored value again, saves 1", async () => {
    let stored = 5;
    fakeBridge.answer("status", () => ({ auto_lock_minutes: stored }));
    fakeBridge.answer("set_auto_lock_minutes", (args) => {
      const minutes = args.minutes as number;
      if (minutes < 1 || minutes > 60) throw "Choose between 1 and 60 minutes.";
      stored = minutes;
      return null;
    });
    render(<AutoLockSetting />);
    await settle();
    const field = screen.getByRole("spinbutton") as HTMLInputElement;
    expect(field.value).toBe("5");
    for (const refused of ["0", "61"]) {
      leaveWith(field, refused);
      await settle();
      expect(screen.getByRole("alert").textContent).toBe("Choose between 1 and 60 minutes.");
      expect(field.value).toBe("5");
    }
    leaveWith(field, "5");
    await settle();
    expect(fakeBridge.named("set_auto_lock_minutes")).toHaveLength(2);
    leaveWith(field, "1");
    await settle();
    expect(stored).toBe(1);
    expect(field.value).toBe("1");
    expect(screen.getByText("minute without use")).toBeTruthy();
  });

  it("splits 84 months as 7 and 0, and returns there after a refused 0", async () => {
    fakeBridge.answer("retention_months", () => 84);
    fakeBridge.answer("set_retention_months", () => {
      throw "Choose between 1 month and 30 years.";
    });
    render(<RetentionSection />);
    await settle();
    const years = screen.getByRole("spinbutton", { name: "Years" }) as HTMLInputElement;
    const months = screen.getByRole("spinbutton", { name: "Months" }) as HTMLInputElement;
    expect([years.value, months.value]).toEqual(["7", "0"]);
    leaveWith(years, "0");
    await settle();
    expect(fakeBridge.named("set_retention_months")[0].args).toEqual({ months: 0 });
    expect(screen.getByRole("alert").textContent).toBe("Choose between 1 month and 30 years.");
    expect([years.value, months.value]).toEqual(["7", "0"]);
  });

  it("keeps a refused bin period as typed, and never stores it", async () => {
    let days = 30;
    fakeBridge.answer("field_reference", () => []);
    fakeBridge.answer("bin_days", () => days);
    fakeBridge.answer("set_bin_days", (args) => {
      const asked = args.days as number;
      if (asked < 7 || asked > 365) throw "Choose between 7 and 365 days.";
      days = asked;
      return null;
    });
    render(
      <FieldReferenceProvider>
        <BinPeriodSection />
      </FieldReferenceProvider>,
    );
    await settle();
    const field = screen.getByRole("spinbutton") as HTMLInputElement;
    expect(field.value).toBe("30");
    leaveWith(field, "3");
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Choose between 7 and 365 days.");
    expect(field.value).toBe("3");
    expect(days).toBe(30);
    leaveWith(field, "60");
    await settle();
    expect(days).toBe(60);
    expect(field.value).toBe("60");
  });
});

describe("small rules", () => {
  it("builds the language request address", () => {
    expect(languageRequestUrl("en-GB")).toBe("https://orrimel.app/languages/?from=app&lang=en-GB#request");
    expect(languageRequestUrl("pt-BR")).toBe("https://orrimel.app/pt-br/languages/?from=app&lang=pt-BR#request");
  });

  it("names known tables and keeps an unknown one as it is", () => {
    expect(tableName("contacts")).toBe("Clients");
    expect(tableName("mystery_rows")).toBe("mystery_rows");
  });
});
