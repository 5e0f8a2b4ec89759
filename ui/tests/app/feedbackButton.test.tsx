import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { openSiteUrl, SUPPORT_EMAIL } from "../../src/state/appInfo";
import { FeedbackButton } from "../../src/app/FeedbackButton";
import { ToastProvider } from "../../src/components/Toast";
import { fakeBridge } from "../support/fakeBridge";

describe("the feedback entry", () => {
  beforeEach(() => fakeBridge.install());
  afterEach(() => fakeBridge.remove());

  function shown(openUrl: (url: string) => Promise<unknown>) {
    window.__ORRIMEL_BRIDGE__ = { ...window.__ORRIMEL_BRIDGE__!, openUrl };
    render(
      <ToastProvider>
        <FeedbackButton />
      </ToastProvider>,
    );
    return screen.getByRole("button", { name: "Send feedback" });
  }

  it("opens the feedback page with the build, the system and the language", async () => {
    fakeBridge.answer("app_info", () => ({ version: "0.2.0", build: "9", commit: "abc", changed: true, dev_build: false, macos: "Debian 12" }));
    const openUrl = vi.fn().mockResolvedValue(null);
    const button = shown(openUrl);
    await act(async () => fireEvent.click(button));
    expect(openUrl).toHaveBeenCalledWith("https://orrimel.app/feedback/?v=0.2.0-b9-x&macos=Debian+12&lang=en-GB");
    expect(button).toHaveProperty("disabled", false);
  });

  it("uses the fallback facts when app_info fails, and says where to write when the page cannot open", async () => {
    fakeBridge.answer("app_info", () => {
      throw "locked";
    });
    const openUrl = vi.fn().mockRejectedValue("no browser");
    const button = shown(openUrl);
    await act(async () => fireEvent.click(button));
    expect(openUrl).toHaveBeenCalledWith("https://orrimel.app/feedback/?v=-b0&macos=%3F&lang=en-GB");
    expect(screen.getByRole("status").textContent).toContain(SUPPORT_EMAIL);
  });

  it.each(["https://orrimel.app.evil.example/feedback/", "http://orrimel.app/feedback/", "javascript:alert(1)"])(
    "never opens %s",
    async (url) => {
      const openUrl = vi.fn().mockResolvedValue(null);
      window.__ORRIMEL_BRIDGE__ = { ...window.__ORRIMEL_BRIDGE__!, openUrl };
      await expect(openSiteUrl(url)).rejects.toThrow();
      expect(openUrl).not.toHaveBeenCalled();
    },
  );
});
