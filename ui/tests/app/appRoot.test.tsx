import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { AppRoot } from "../../src/app/AppRoot";
import { firstCallsSettled, sendFirstCalls } from "../../src/state/firstCalls";
import { fakeBridge } from "../support/fakeBridge";

const STATUS = {
  unlocked: false,
  database_exists: true,
  recovery_key_confirmed: false,
  key_changed_at: null,
  auto_lock_minutes: 10,
  dev_build: false,
  backup: { error: null },
};

describe("AppRoot", () => {
  beforeEach(() => fakeBridge.install());
  afterEach(() => fakeBridge.remove());

  it("offers to ask for the recovery key again when the request failed, instead of a dead end", async () => {
    let unlocked = false;
    fakeBridge.answer("status", () => ({ ...STATUS, unlocked }));
    fakeBridge.answer("unlock", () => {
      unlocked = true;
      return { clients: 0 };
    });
    let refusals = 1;
    fakeBridge.answer("recovery_key", () => {
      if (refusals-- > 0) throw "Unlock was cancelled.";
      return "ABCD-EFGH-1234";
    });

    await act(async () => render(<AppRoot />));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Unlock with your password" })));
    expect(screen.getByRole("alert").textContent).toBe("Unlock was cancelled.");
    expect(fakeBridge.named("recovery_key")).toHaveLength(1);

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Try again" })));
    expect(fakeBridge.named("recovery_key")).toHaveLength(2);
    expect(screen.getByRole("heading", { name: "Save your recovery key" })).toBeTruthy();
    expect(screen.getByTestId("recovery-key").textContent).toBe("ABCD-EFGH-1234");
  });

  it("takes the start's first status and app_info instead of asking again", async () => {
    fakeBridge.answer("status", () => ({ ...STATUS, database_exists: false }));
    fakeBridge.answer("app_info", () => ({ version: "0.1.56", build: "7" }));
    sendFirstCalls();
    await act(async () => render(<AppRoot />));
    expect(screen.getByRole("button", { name: "Set up with your password" })).toBeTruthy();
    expect(screen.getByTestId("version").textContent).toBe("Version 0.1.56 (7)");
    expect(fakeBridge.calls.map((call) => call.name)).toEqual(["status", "app_info"]);
  });

  it("renders the whole lock screen, version line included, in its first render once the first answers are in", async () => {
    fakeBridge.answer("status", () => ({ ...STATUS, database_exists: false }));
    fakeBridge.answer("app_info", () => ({ version: "0.1.56", build: "7" }));
    sendFirstCalls();
    await firstCallsSettled([], 250);
    // No answer is awaited after this render: what it shows is its first frame.
    render(<AppRoot />);
    expect(screen.getByRole("button", { name: "Set up with your password" })).toBeTruthy();
    expect(screen.getByTestId("version").textContent).toBe("Version 0.1.56 (7)");
    await act(async () => undefined);
    expect(fakeBridge.calls.map((call) => call.name)).toEqual(["status", "app_info"]);
  });

  describe("the wait for the first answers", () => {
    afterEach(() => vi.useRealTimers());
    const never = () => new Promise(() => undefined);
    const refused = () => {
      throw "Orrimel is busy.";
    };
    it.each([
      { what: "both answered", status: () => STATUS, other: Promise.resolve(), at: 0 },
      { what: "status refused", status: refused, other: Promise.resolve(), at: 0 },
      { what: "status never answered", status: never, other: Promise.resolve(), at: 250 },
      { what: "another wait never ending", status: () => STATUS, other: new Promise(() => undefined), at: 250 },
    ])("ends when everything has settled, or at the bound: $what", async ({ status, other, at }) => {
      vi.useFakeTimers();
      fakeBridge.answer("status", status);
      fakeBridge.answer("app_info", () => ({ version: "0.1.56", build: "7" }));
      sendFirstCalls();
      let settled = false;
      void firstCallsSettled([other], 250).then(() => (settled = true));
      if (at > 0) {
        await vi.advanceTimersByTimeAsync(at - 1);
        expect(settled).toBe(false);
      }
      await vi.advanceTimersByTimeAsync(1);
      expect(settled).toBe(true);
    });
  });

  it("shows the lock screen before the unlocked screens are evaluated, and the shell once they are", async () => {
    // A fresh page: its unlocked screens not evaluated yet.
    vi.resetModules();
    const fresh = await import("../../src/app/AppRoot");
    await (await import("../../src/i18n/texts")).startTexts("en-GB");
    let unlocked = false;
    fakeBridge.answer("status", () => ({ ...STATUS, unlocked, recovery_key_confirmed: true }));
    fakeBridge.answer("unlock", () => {
      unlocked = true;
      return { clients: 0 };
    });
    fakeBridge.answer("field_reference", () => []);
    await act(async () => render(<fresh.AppRoot />));
    expect(screen.getByRole("button", { name: "Unlock with your password" })).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Unlock with your password" })));
    await act(() => fresh.loadUnlockedScreens());
    expect(document.querySelector(".app-shell")).not.toBeNull();
  });
});
