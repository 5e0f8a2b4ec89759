// The page's command modules against the backend's command table: every
// command the page can call is in the table and sends exactly the argument
// keys its handler reads, and every command of the table can be called from
// the page. The table comes from the test program orrimel-command-table,
// which calls each handler while recording the keys it reads.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, beforeAll, describe, expect, it } from "vitest";

import { api, direct } from "../../src/backend/api";

interface BackendCommand {
  keys: Record<string, string>;
}

const given = process.env.ORRIMEL_COMMAND_TABLE;
const program = given ?? resolve(__dirname, "../../../build/test/tests/host/orrimel-command-table");
// scripts/test-page always names the program; a bare `vitest run` before any
// build has none, and says so.
const haveProgram = given !== undefined || existsSync(program);

interface PageCall {
  method: string;
  command: string;
  keys: string[] | "raw";
}

/** Calls every method of `api` and `direct` once, with placeholder values,
 * through a bridge that only records what would be sent. */
async function pageCalls(): Promise<PageCall[]> {
  const calls: PageCall[] = [];
  let method = "";
  window.__ORRIMEL_BRIDGE__ = {
    invoke(name, body) {
      const raw = body instanceof ArrayBuffer || ArrayBuffer.isView(body) || typeof body !== "object" || body === null;
      calls.push({ method, command: name, keys: raw ? "raw" : Object.keys(body).sort() });
      return Promise.resolve({});
    },
    listen: () => Promise.resolve(() => undefined),
    openUrl: () => Promise.resolve(null),
  };
  const methods = [...Object.entries(api), ...Object.entries(direct)] as [string, (...args: unknown[]) => Promise<unknown>][];
  for (const [name, call] of methods) {
    method = name;
    // A raw body is given as bytes; every other placeholder is a number,
    // since only the keys are compared here.
    await call(...Array.from({ length: call.length }, () => (name === "restoreFile" ? new Uint8Array() : 0)));
  }
  return calls;
}

function camelCase(command: string): string {
  return command.replace(/_([a-z])/g, (_, letter: string) => letter.toUpperCase());
}

describe.skipIf(!haveProgram)("the page's commands and the backend's table", () => {
  let table: Record<string, BackendCommand>;
  let calls: PageCall[];

  beforeAll(async () => {
    const out = execFileSync(program, { encoding: "utf8", env: { ...process.env, ASAN_OPTIONS: "detect_leaks=0" } });
    table = JSON.parse(out) as Record<string, BackendCommand>;
    calls = await pageCalls();
  });

  afterEach(() => {
    delete window.__ORRIMEL_BRIDGE__;
  });

  it("lists a real table", () => {
    expect(Object.keys(table).length).toBeGreaterThan(50);
    expect(table.update_client_field.keys).toEqual({ field: "string", id: "integer", value: "optional_string" });
  });

  it("calls only commands of the table, each with exactly the keys its handler reads", () => {
    const wrong = calls.flatMap((call) => {
      const backend = table[call.command];
      if (!backend) return [`${call.method}: ${call.command} is not in the table`];
      const sent = call.keys === "raw" ? [] : call.keys;
      const read = Object.keys(backend.keys).sort();
      return JSON.stringify(sent) === JSON.stringify(read)
        ? []
        : [`${call.method}: sends ${JSON.stringify(sent)}, ${call.command} reads ${JSON.stringify(read)}`];
    });
    expect(wrong).toEqual([]);
  });

  it("reaches every command of the table", () => {
    const called = new Set(calls.map((call) => call.command));
    expect(Object.keys(table).filter((name) => !called.has(name))).toEqual([]);
  });

  it("names each method after its command and calls one command per method", () => {
    const misnamed = calls
      .filter((call) => call.method !== "autoLockMinutes" && call.method !== camelCase(call.command))
      .map((call) => `${call.method} calls ${call.command}`);
    expect(misnamed).toEqual([]);
    expect(calls.find((call) => call.method === "autoLockMinutes")?.command).toBe("status");
    expect(new Set(calls.map((call) => call.method)).size).toBe(calls.length);
  });

  it("sends a raw body only to restore_file", () => {
    expect(calls.filter((call) => call.keys === "raw").map((call) => call.command)).toEqual(["restore_file"]);
  });
});
