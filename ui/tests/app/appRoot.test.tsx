import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { AppRoot } from "../../src/app/AppRoot";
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
});
