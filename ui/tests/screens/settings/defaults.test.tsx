import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { SessionDefaultsSection } from "../../../src/screens/settings/SessionDefaultsSection";
import { CURRENCY_CHANGED_EVENT } from "../../../src/state/currency";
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

describe("SessionDefaultsSection", () => {
  it("writes the fee as money, saves only a changed fee, and tells the page of a new currency", async () => {
    const stored = { session_minutes: 50, default_fee: "80", default_currency: "GBP", currency_chosen: false };
    fakeBridge.answer("new_record_defaults", () => ({ ...stored }));
    fakeBridge.answer("set_default_currency", (args) => {
      stored.default_currency = args.currency as string;
      return null;
    });
    let heard = 0;
    const hear = () => heard++;
    window.addEventListener(CURRENCY_CHANGED_EVENT, hear);
    render(<SessionDefaultsSection />);
    await settle();
    expect(screen.getByText("Shown as £80.")).toBeTruthy();
    const fee = screen.getByPlaceholderText("None");
    fireEvent.change(fee, { target: { value: " 80 " } });
    fireEvent.blur(fee);
    await settle();
    expect(fakeBridge.named("set_default_fee")).toHaveLength(0);
    fireEvent.change(fee, { target: { value: "80 (couples 95)" } });
    expect(screen.getByText("Shown as 80 (couples 95) GBP.")).toBeTruthy();
    fireEvent.change(fee, { target: { value: "£80" } });
    expect(screen.queryByText(/Shown as/)).toBeNull();

    fireEvent.change(screen.getByRole("combobox"), { target: { value: "EUR" } });
    await settle();
    expect(fakeBridge.named("set_default_currency")[0].args).toEqual({ currency: "EUR" });
    expect(heard).toBe(1);
    window.removeEventListener(CURRENCY_CHANGED_EVENT, hear);
  });
});
