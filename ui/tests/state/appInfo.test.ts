import { describe, expect, it } from "vitest";

import { APP_INFO_FALLBACK, feedbackUrl, siteUrl, versionTag, type AppInfo } from "../../src/state/appInfo";

const info = (over: Partial<AppInfo>): AppInfo => ({ ...APP_INFO_FALLBACK, version: "0.1.56", build: "212", ...over });

describe("versionTag", () => {
  it.each([
    [info({}), "0.1.56-b212"],
    [info({ dev_build: true }), "0.1.56-b212-dev"],
    [info({ changed: true }), "0.1.56-b212-x"],
    [info({ dev_build: true, changed: true }), "0.1.56-b212-dev-x"],
    [info({ version: "0.1 beta/2", build: "7" }), "0.1beta2-b7"],
    [info({ version: "1".repeat(40) }), "1".repeat(32)],
    [info({ version: "", build: "" }), "-b"],
    [APP_INFO_FALLBACK, "-b0"],
  ])("of %j is %s", (given, tag) => {
    expect(versionTag(given)).toBe(tag);
  });
});

describe("siteUrl", () => {
  it.each([
    ["en-GB", "https://orrimel.app/feedback/"],
    ["en-US", "https://orrimel.app/feedback/"],
    ["en-IE", "https://orrimel.app/feedback/"],
    ["pt-BR", "https://orrimel.app/pt-br/feedback/"],
    ["pt-PT", "https://orrimel.app/pt-pt/feedback/"],
    ["de", "https://orrimel.app/de/feedback/"],
  ])("for %s is %s", (language, url) => {
    expect(siteUrl(language, "feedback")).toBe(url);
  });

  it("puts the build, the system and the language in the feedback address, in that order", () => {
    expect(feedbackUrl(info({ macos: "Debian 12" }), "fr")).toBe(
      "https://orrimel.app/fr/feedback/?v=0.1.56-b212&macos=Debian+12&lang=fr",
    );
  });
});
