import { describe, expect, it } from "vitest";
import type { TokenOrigin } from "../../pipeline/ts";
import { parseNotesJson } from "./notes";
import { previewWordsText, retokenizeWords, sliceWordRange, wordRangeTimeSpan, wordsFromTextLines } from "./retokenize";
import type { AlignedWord } from "./types";

const confirmed = { confirmed: true, confirmedAt: "2026-01-01T00:00:00Z", confirmedAs: "manual", verified: true } as const;

describe("retokenizeWords", () => {
  it("Smith into Mr Smith: Smith keeps its confirmation, Mr is the user's", () => {
    const old: AlignedWord[] = [{ word: "Smith", start: 1, end: 2, speaker: "A", channel: 1, tokenOrigin: "whisperx", ...confirmed }];
    const [mr, smith] = retokenizeWords(old, ["Mr", "Smith"]);
    expect(mr).toEqual({ word: "Mr", start: 1, end: 1 + 2 / 7, speaker: "A", channel: 1, tokenOrigin: "user" });
    expect(smith).toEqual({ word: "Smith", start: 1 + 2 / 7, end: 2, speaker: "A", channel: 1, tokenOrigin: "whisperx", ...confirmed });
  });

  const origins: { why: string; old: { word: string; tokenOrigin?: TokenOrigin }[]; tokens: string[]; want: (string | undefined)[] }[] = [
    { why: "position by position", old: [{ word: "a", tokenOrigin: "llm" }, { word: "b", tokenOrigin: "llm" }], tokens: ["a", "c"], want: ["llm", "user"] },
    { why: "a merge keeps the common origin", old: [{ word: "a", tokenOrigin: "whisperx" }, { word: "b", tokenOrigin: "whisperx" }], tokens: ["a b"], want: ["whisperx"] },
    { why: "a merge of mixed origins keeps none", old: [{ word: "a", tokenOrigin: "whisperx" }, { word: "b", tokenOrigin: "llm" }], tokens: ["a b"], want: [undefined] },
    { why: "a split takes the old word's origin", old: [{ word: "cannot", tokenOrigin: "imported" }], tokens: ["can", "not"], want: ["imported", "imported"] },
    { why: "no old words: all the user's", old: [], tokens: ["x"], want: ["user"] },
    { why: "an inserted word waits for its old word", old: [{ word: "the", tokenOrigin: "whisperx" }, { word: "end", tokenOrigin: "whisperx" }], tokens: ["the", "very", "end"], want: ["whisperx", "user", "whisperx"] },
    { why: "zero-width spaces are ignored", old: [{ word: "a\u200B", tokenOrigin: "llm" }], tokens: ["a"], want: ["llm"] },
  ];
  it.each(origins)("$why", ({ old, tokens, want }) => {
    expect(retokenizeWords(old.map((w) => ({ ...w, start: 0, end: 1 })), tokens).map((w) => w.tokenOrigin)).toEqual(want);
  });

  it("a run without times spans 0.35 s from 0", () => {
    const words = retokenizeWords([{ word: "x" }], ["ab", "cd"]);
    expect(words.map((w) => [w.start, w.end])).toEqual([[0, 0.175], [0.175, 0.35]]);
  });
});

describe("wordsFromTextLines", () => {
  it("lines share the span by length; words carry the base word's speaker and the given origin", () => {
    const words = wordsFromTextLines("one two\n\n  three  ", 10, 12, { word: "", start: 0, end: 0, speaker: "B", confidence: 0.9 }, { tokenOrigin: "llm" });
    expect(words.map((w) => w.word)).toEqual(["one", "two", "three"]);
    expect(words.every((w) => w.speaker === "B" && w.confidence === 0.9 && w.tokenOrigin === "llm")).toBe(true);
    expect(words[0].start).toBe(10);
    expect(words[2].start).toBeCloseTo(10 + 2 * (7 / 12), 5);
    expect(words[2].end).toBe(12);
  });

  it("without an origin typed words are the user's", () => {
    expect(wordsFromTextLines("a", 0, 1).map((w) => w.tokenOrigin)).toEqual(["user"]);
  });
});

describe("word ranges and notes", () => {
  const words = [{ word: "a", start: 0, end: 1 }, { word: "b", start: 1 }, { word: "c", start: 2, end: 2.01 }];
  const cases: { why: string; got: () => unknown; want: unknown }[] = [
    { why: "a reversed range is ordered and clamped", got: () => sliceWordRange(words, 9, 1), want: { words: words.slice(1), startIndex: 1, endIndex: 2 } },
    { why: "an empty list", got: () => sliceWordRange([], 0, 3), want: { words: [], startIndex: 0, endIndex: -1 } },
    { why: "a last word without an end ends at its start", got: () => wordRangeTimeSpan(words, 0, 1), want: { start: 0, end: 1 } },
    { why: "at least 0.05 s", got: () => wordRangeTimeSpan(words, 2, 2), want: { start: 2, end: 2.05 } },
    { why: "no times, no span", got: () => wordRangeTimeSpan([{ word: "x", start: Number.NaN }], 0, 0), want: null },
    { why: "preview", got: () => previewWordsText(words, 2), want: "a b" },
    { why: "notes: an object", got: () => parseNotesJson('{"a":1}'), want: { a: 1 } },
    { why: "notes: an array is no object", got: () => parseNotesJson("[1]"), want: {} },
    { why: "notes: not JSON", got: () => parseNotesJson("{oops"), want: {} },
    { why: "notes: blank", got: () => parseNotesJson("  "), want: {} },
  ];
  it.each(cases)("$why", ({ got, want }) => expect(got()).toEqual(want));
});
