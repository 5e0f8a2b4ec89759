import { describe, expect, it } from "vitest";

import { matchSnippet } from "../../../src/screens/search/matchSnippet";

const joined = (markdown: string, query: string, radius?: number) =>
  matchSnippet(markdown, query, radius)
    .map((piece) => (piece.hit ? `[${piece.text}]` : piece.text))
    .join("");

const words = (count: number, word = "word") => Array.from({ length: count }, (_, i) => `${word}${i}`).join(" ");

describe("matchSnippet", () => {
  it.each([
    ["a hit in a short note", "We talked about **sleep** today.", "sleep", 90, "We talked about [sleep] today."],
    ["every occurrence, in any case", "Sleep, sleep and SLEEP", "sleep", 90, "[Sleep], [sleep] and [SLEEP]"],
    ["two terms", "work and sleep", "sleep work", 90, "[work] and [sleep]"],
    ["the text around the match, cut at spaces", "aaa bbb ccc ddd eee fff ggg", "ddd", 6, "…ccc [ddd]…"],
    ["no term: the start of the text", "one two three", "   ", 3, "one tw"],
    ["a term found only in the markup: the end of the text", "**bold** words at the end", "**", 8, "…the end"],
    ["nothing to show for an empty note", "", "x", 90, ""],
    ["a term taken literally", "cost (a+b) here", "(a+b)", 90, "cost [(a+b)] here"],
  ])("%s", (_, markdown, query, radius, shown) => {
    expect(joined(markdown, query, radius)).toBe(shown);
  });

  it("starts at the beginning of a long note for a word near its start and ends at a word boundary", () => {
    const body = `Anxiety was lower ${words(60)} then work came up ${words(40)}`;
    const snippet = joined(body, "anxiety work");
    expect(snippet.startsWith("[Anxiety] was lower")).toBe(true);
    expect(snippet.endsWith("…")).toBe(true);
    expect(snippet.at(-2)).not.toBe(" ");
    // The window ends at a space at or before match + 90.
    expect(snippet.length).toBeLessThanOrEqual(90 + "[]…".length);
    expect(body.startsWith(snippet.replace(/[[\]]/g, "").slice(0, -1))).toBe(true);
  });

  it("shows the last stretch after an ellipsis when no term occurs", () => {
    const body = words(40);
    const snippet = joined(body, "absent");
    expect(snippet.startsWith("…")).toBe(true);
    expect(body.endsWith(snippet.slice(1))).toBe(true);
    expect(snippet.length).toBeLessThanOrEqual(91);
  });

  it("reads the plain text of the note, escapes and entities undone", () => {
    expect(joined("\\# Plan &amp; *next* steps", "&")).toBe("# Plan [&] next steps");
  });

  it("gives the pieces in order with empty pieces dropped", () => {
    expect(matchSnippet("sleep", "sleep")).toEqual([{ text: "sleep", hit: true }]);
  });
});
