import { render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useLockHandover } from "../../src/app/handover";
import { NoteSaver } from "../../src/screens/notes/noteSaver";
import { fakeBridge } from "../support/fakeBridge";

function Listening() {
  useLockHandover();
  return null;
}

beforeEach(() => fakeBridge.install());
afterEach(() => fakeBridge.remove());

describe("the page's handover before a lock", () => {
  it("saves every open note's text, then answers the request's number", async () => {
    const order: string[] = [];
    let release: () => void = () => undefined;
    const saver = new NoteSaver({
      id: 4,
      body: "",
      backend: {
        saveDraft: (_id, body) => {
          order.push(`save ${body}`);
          return new Promise((done) => (release = () => done(null)));
        },
        commit: () => Promise.resolve(false),
      },
      read: () => "half a sentence",
      onState: () => undefined,
      onSaved: () => undefined,
    });
    fakeBridge.answer("handed_over", (args) => order.push(`handed_over ${String(args.request)}`));
    const view = render(<Listening />);
    saver.change();
    fakeBridge.emit("locking", 3);
    await vi.waitFor(() => expect(order).toEqual(["save half a sentence"]));
    release();
    await vi.waitFor(() => expect(order).toEqual(["save half a sentence", "handed_over 3"]));
    void saver.close();
    view.unmount();
  });

  it("answers at once with no editor open, and stops listening when it goes", async () => {
    const view = render(<Listening />);
    await Promise.resolve();
    fakeBridge.emit("locking", 8);
    await vi.waitFor(() => expect(fakeBridge.named("handed_over").map((call) => call.args)).toEqual([{ request: 8 }]));
    view.unmount();
    fakeBridge.emit("locking", 9);
    await new Promise((done) => setTimeout(done, 10));
    expect(fakeBridge.named("handed_over")).toHaveLength(1);
  });
});
