import { beforeAll, describe, expect, it } from "vitest";

import { setFormatSettings } from "../../../src/i18n/format";
import { startTexts } from "../../../src/i18n/texts";
import { encodeFileName, lockReasonText } from "../../../src/screens/lock/lockReason";

beforeAll(async () => {
  setFormatSettings({ locale: "en-GB" });
  await startTexts("en-GB");
});

describe("lockReasonText", () => {
  it.each([
    ["idle", { auto_lock_minutes: 1 }, "Locked after 1 minute without use."],
    ["idle", { auto_lock_minutes: 5 }, "Locked after 5 minutes without use."],
    ["idle", { auto_lock_minutes: 1500 }, "Locked after 1,500 minutes without use."],
    ["idle", {}, "Locked after 10 minutes without use."],
    ["idle", { auto_lock_minutes: null }, "Locked after 10 minutes without use."],
    ["idle", null, "Locked after 10 minutes without use."],
    ["sleep", { auto_lock_minutes: 1 }, "Locked because your computer went to sleep."],
    ["screen_locked", null, "Locked because your screen locked."],
    ["user_switched", null, "Locked because you switched user."],
    [null, { auto_lock_minutes: 1 }, "Your client records are locked."],
    ["quit", null, "Your client records are locked."],
    [undefined, null, "Your client records are locked."],
  ])("%s with %j gives %s", (reason, status, text) => {
    expect(lockReasonText(reason, status)).toBe(text);
  });

  it("follows the language, with its plural forms", async () => {
    await startTexts("de");
    try {
      expect(lockReasonText("idle", { auto_lock_minutes: 1 })).toBe("Gesperrt nach 1 Minute ohne Nutzung.");
      expect(lockReasonText("idle", { auto_lock_minutes: 2 })).toBe("Gesperrt nach 2 Minuten ohne Nutzung.");
    } finally {
      await startTexts("en-GB");
    }
  });
});

describe("encodeFileName", () => {
  it.each([
    ["Orrimel 2026-12-21 0930.orrimelbackup", "Orrimel%202026-12-21%200930.orrimelbackup"],
    ["A-Z_a.z!~*'()09", "A-Z_a.z!~*'()09"],
    ["Sauvegarde été.db", "Sauvegarde%20%C3%A9t%C3%A9.db"],
    ["Ærø 日本.bak", "%C3%86r%C3%B8%20%E6%97%A5%E6%9C%AC.bak"],
    ["a/b\\c%d+e&f=g?h#i", "a%2Fb%5Cc%25d%2Be%26f%3Dg%3Fh%23i"],
    ["line\nbreak\r\t", "line%0Abreak%0D%09"],
    ["😀", "%F0%9F%98%80"],
  ])("%j becomes %s", (name, encoded) => {
    expect(encodeFileName(name)).toBe(encoded);
    expect(encoded).toMatch(/^[A-Za-z0-9\-_.!~*'()%]*$/);
    expect(decodeURIComponent(encoded)).toBe(name);
  });
});
