import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  handOverOpenNotes,
  NOTE_COMMIT_INTERVAL_MS,
  NOTE_DRAFT_DELAY_MS,
  NOTE_HANDOVER_HOLD_MS,
  NoteSaver,
  type NoteSaveState,
} from "../../../src/screens/notes/noteSaver";

/** A backend that keeps a note's saved body and draft as the backend does
 * (a draft equal to the body is no draft; a commit moves the draft into the
 * body), and that can hold draft saves until released. */
class HeldBackend {
  body: string;
  draft: string | null = null;
  calls: string[] = [];
  holding = false;
  failWith: string | null = null;
  private held: (() => void)[] = [];

  constructor(body: string) {
    this.body = body;
  }

  saveDraft = (_id: number, body: string): Promise<unknown> => {
    this.calls.push(`save ${body}`);
    const failure = this.failWith;
    const apply = () => {
      if (failure) throw failure;
      this.draft = body === this.body ? null : body;
      return "2026-01-01T00:00:00.000Z";
    };
    if (!this.holding) return Promise.resolve().then(apply);
    return new Promise((resolve, reject) =>
      this.held.push(() => {
        try {
          resolve(apply());
        } catch (error) {
          reject(error);
        }
      }),
    );
  };

  commit = (_id: number): Promise<unknown> => {
    this.calls.push("commit");
    if (this.draft === null) return Promise.resolve(false);
    this.body = this.draft;
    this.draft = null;
    return Promise.resolve(true);
  };

  release() {
    this.holding = false;
    const waiting = this.held;
    this.held = [];
    waiting.forEach((go) => go());
  }
}

function open(body: string, backend: HeldBackend, onHold?: (held: boolean) => void) {
  let text = body;
  const states: NoteSaveState[] = [];
  const saved = vi.fn();
  const saver = new NoteSaver({
    id: 7,
    body,
    backend,
    read: () => text,
    onState: (state) => states.push(state),
    onSaved: saved,
    onHold,
  });
  const type = (next: string) => {
    text = next;
    saver.change();
  };
  return { saver, type, states, saved };
}

/** Lets the queue's promises run. */
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("NoteSaver", () => {
  it("keeps the last text when a draft save is held while the user types on", async () => {
    const backend = new HeldBackend("");
    const { saver, type, states } = open("", backend);

    backend.holding = true;
    type("a");
    await vi.advanceTimersByTimeAsync(NOTE_DRAFT_DELAY_MS);
    expect(backend.calls).toEqual(["save a"]);

    type("ab");
    await vi.advanceTimersByTimeAsync(NOTE_DRAFT_DELAY_MS);
    type("abc");
    await vi.advanceTimersByTimeAsync(NOTE_DRAFT_DELAY_MS);
    // Nothing overlaps: the later saves wait for the held one.
    expect(backend.calls).toEqual(["save a"]);
    expect(states.at(-1)).toEqual({ kind: "saving" });

    backend.release();
    await settle();
    expect(backend.calls).toEqual(["save a", "save abc"]);
    expect(backend.draft).toBe("abc");
    expect(states.at(-1)).toEqual({ kind: "saved" });

    await saver.commit();
    expect(backend.calls).toEqual(["save a", "save abc", "commit"]);
    expect(backend.body).toBe("abc");
    saver.close();
  });

  it("sends nothing while the user types, then one save of the whole text", async () => {
    const backend = new HeldBackend("start");
    const { saver, type } = open("start", backend);
    for (const text of ["start x", "start xy", "start xyz"]) {
      type(text);
      await vi.advanceTimersByTimeAsync(NOTE_DRAFT_DELAY_MS - 1);
    }
    expect(backend.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(backend.calls).toEqual(["save start xyz"]);

    // With no further change nothing more is sent.
    await vi.advanceTimersByTimeAsync(NOTE_DRAFT_DELAY_MS * 4);
    expect(backend.calls).toEqual(["save start xyz"]);
    saver.close();
  });

  it("shows a failed save and tries again with the next change", async () => {
    const backend = new HeldBackend("");
    const { saver, type, states } = open("", backend);
    backend.failWith = "That note isn't there any more.";
    type("one");
    await vi.advanceTimersByTimeAsync(NOTE_DRAFT_DELAY_MS);
    expect(states.at(-1)).toEqual({ kind: "error", error: "That note isn't there any more." });

    backend.failWith = null;
    type("one two");
    await vi.advanceTimersByTimeAsync(NOTE_DRAFT_DELAY_MS);
    expect(backend.calls).toEqual(["save one", "save one two"]);
    expect(states.at(-1)).toEqual({ kind: "saved" });
    saver.close();
  });

  it("retries a failed save at the next commit", async () => {
    const backend = new HeldBackend("");
    const { saver, type } = open("", backend);
    backend.failWith = "disk full";
    type("kept");
    await vi.advanceTimersByTimeAsync(NOTE_DRAFT_DELAY_MS);
    backend.failWith = null;
    await saver.commit();
    expect(backend.calls).toEqual(["save kept", "save kept", "commit"]);
    expect(backend.body).toBe("kept");
    saver.close();
  });

  it("runs the saved callback only for a commit that changed the note", async () => {
    const backend = new HeldBackend("same");
    const { saver, type, saved } = open("same", backend);
    await saver.commit();
    expect(backend.calls).toEqual(["commit"]);
    expect(saved).not.toHaveBeenCalled();

    type("changed");
    await saver.commit();
    expect(backend.calls).toEqual(["commit", "save changed", "commit"]);
    expect(saved).toHaveBeenCalledTimes(1);
    saver.close();
  });

  it("ignores a failed commit", async () => {
    const backend = new HeldBackend("");
    backend.commit = () => Promise.reject("locked");
    const { saver, type, saved, states } = open("", backend);
    type("x");
    await expect(saver.commit()).resolves.toBeUndefined();
    expect(saved).not.toHaveBeenCalled();
    expect(states.at(-1)).toEqual({ kind: "saved" });
    saver.close();
  });

  it("commits every five minutes while open and once more on close", async () => {
    const backend = new HeldBackend("");
    const { saver, type } = open("", backend);
    await vi.advanceTimersByTimeAsync(NOTE_COMMIT_INTERVAL_MS);
    expect(backend.calls).toEqual(["commit"]);

    type("last words");
    await saver.close();
    expect(backend.calls).toEqual(["commit", "save last words", "commit"]);
    await vi.advanceTimersByTimeAsync(NOTE_COMMIT_INTERVAL_MS * 2);
    expect(backend.calls).toHaveLength(3);
  });
});

describe("handing over before a lock", () => {
  it("saves what every open editor holds at once, closed to typing, and resolves when the saves end", async () => {
    const first = new HeldBackend("");
    const second = new HeldBackend("kept");
    const holds: boolean[] = [];
    const a = open("", first, (held) => holds.push(held));
    const b = open("kept", second);
    const gone = open("", new HeldBackend(""));
    void gone.saver.close();

    first.holding = true;
    a.type("typed without a pause");
    const handed = vi.fn();
    void handOverOpenNotes().then(handed);
    await settle();
    // No quiet time is waited for; the unchanged note sends nothing.
    expect(first.calls).toEqual(["save typed without a pause"]);
    expect(second.calls).toEqual([]);
    expect(holds).toEqual([true]);
    expect(handed).not.toHaveBeenCalled();

    first.release();
    await settle();
    expect(handed).toHaveBeenCalledTimes(1);
    expect(first.draft).toBe("typed without a pause");

    // No lock came: the editor takes typing again.
    await vi.advanceTimersByTimeAsync(NOTE_HANDOVER_HOLD_MS);
    expect(holds).toEqual([true, false]);
    a.saver.close();
    b.saver.close();
  });

  it("answers even when a save fails, and leaves closed editors out", async () => {
    const backend = new HeldBackend("");
    const { saver, type, states } = open("", backend);
    backend.failWith = "Orrimel is locked.";
    type("late");
    await expect(handOverOpenNotes()).resolves.toBeUndefined();
    expect(states.at(-1)).toEqual({ kind: "error", error: "Orrimel is locked." });
    await saver.close();
    const before = backend.calls.length;
    await handOverOpenNotes();
    expect(backend.calls).toHaveLength(before);
  });
});
