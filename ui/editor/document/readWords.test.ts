import { describe, expect, it, vi } from "vitest";
import { normalizeEditorWords, parseEditorWords, readEditorWords } from "./readWords";
import type { EditorWord } from "./words";

const row = (rawJson: unknown, duration: number | null = null) => ({
  id: "t",
  duration,
  rawJson: typeof rawJson === "string" ? rawJson : JSON.stringify(rawJson),
});
const times = (words: EditorWord[]) => words.map((w) => [w.word, +w.start.toFixed(3), +w.end.toFixed(3)]);

describe("reading rawJson", () => {
  const cases: { why: string; raw: unknown; duration?: number; want: (string | number)[][] }[] = [
    { why: "startMs and endMs without seconds", raw: [{ word: "a", startMs: 1500, endMs: 1800 }], want: [["a", 1.5, 1.8]] },
    {
      why: "a timed text segment splits its span evenly",
      raw: [{ text: " one two three ", start: 0, end: 3, speaker: "A" }],
      want: [["one", 0, 1], ["two", 1, 2], ["three", 2, 3]],
    },
    {
      why: "segment times and speaker are the fallbacks of its words",
      raw: [{ start: 4, end: 5, speaker: "S", words: [{ word: "x" }, { text: "y", start: 4.5 }] }],
      want: [["x", 4, 5], ["y", 4.5, 5]],
    },
    { why: "the millisecond heuristic above 100 x the duration", raw: [{ word: "a", start: 6000, end: 7000 }], duration: 60, want: [["a", 6, 7]] },
    { why: "a blank word is dropped, other elements ignored", raw: [{ word: "  ", start: 0, end: 1 }, 7, "x", { word: "b", start: 1, end: 2 }], want: [["b", 1, 2]] },
    { why: "sorted by start, equal starts in stored order", raw: [{ word: "c", start: 2, end: 3 }, { word: "a", start: 1, end: 1.5 }, { word: "b", start: 1, end: 2 }], want: [["a", 1, 1.5], ["b", 1, 2], ["c", 2, 3]] },
  ];
  it.each(cases)("$why", ({ raw, duration, want }) => {
    expect(times(readEditorWords(row(raw, duration ?? null)))).toEqual(want);
  });

  it("at a largest end of 5000 in 60 s nothing is divided (the repairs then pull the last word inside)", () => {
    const words = readEditorWords(row([{ word: "a", start: 30, end: 31 }, { word: "b", start: 4000, end: 5000 }], 60));
    expect(words[0].start).toBeGreaterThan(29);
    expect(words[1].end).toBeLessThanOrEqual(60);
  });

  it("keeps the record's fields, aliases included, and leaves absent ones out", () => {
    const [w] = readEditorWords(row([{ word: "Hi", start: 0, end: 1, score: 0.7, speaker: null, channel: 2, tokenOrigin: "aligned", confirmedAs: "nope", confirmed: true, confirmedAt: "" }]));
    expect(w).toEqual({ start: 0, end: 1, word: "Hi", confidence: 0.7, punctuation: "", isFiller: false, isCorrected: false, channel: 2, tokenOrigin: "aligned", confirmed: true });
    expect(Object.values(w)).not.toContain(null);
  });

  it("segment speakers carry over to timed text words", () => {
    expect(readEditorWords(row([{ text: "a b", start: 0, end: 2, speaker: "A", channel: 1 }])).map((w) => [w.speaker, w.channel])).toEqual([["A", 1], ["A", 1]]);
  });

  const unreadable: { why: string; raw: string | null; unreadable: boolean }[] = [
    { why: "a parse failure", raw: "{", unreadable: true },
    { why: "a value that is not a list", raw: '{"words": []}', unreadable: true },
    { why: "no rawJson", raw: null, unreadable: false },
    { why: "the JSON null", raw: "null", unreadable: false },
  ];
  it.each(unreadable)("$why: empty list, unreadable $unreadable", ({ raw, unreadable: want }) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(parseEditorWords({ id: "t", rawJson: raw })).toEqual({ words: [], unreadable: want });
    if (want) expect(error).toHaveBeenCalledWith("Failed to parse/normalise rawJson", expect.anything());
    error.mockRestore();
  });
});

describe("normalisation", () => {
  it("repairs missing and overlapping times and clamps the last word to the duration", () => {
    const words = normalizeEditorWords(
      [
        { word: "a", start: 0, end: 1 },
        { word: "b", start: Number.NaN, end: Number.NaN },
        { word: "c", start: 2, end: 12 },
      ].map((w) => ({ ...w, punctuation: "", isFiller: false, isCorrected: false })),
      10,
    );
    for (let i = 0; i < words.length; i++) {
      expect(words[i].end).toBeGreaterThan(words[i].start);
      if (i > 0) expect(words[i].start).toBeGreaterThanOrEqual(words[i - 1].start);
    }
    expect(words[2].end).toBeLessThanOrEqual(10);
  });

  it("a list that keeps the rules is not eased again, so saving twice writes the same times", () => {
    const once = readEditorWords(row([{ word: "a", start: 0, end: 0.01 }, { word: "bb", start: 0.2, end: 3 }]));
    expect(normalizeEditorWords(once)).toBe(once);
  });
});
