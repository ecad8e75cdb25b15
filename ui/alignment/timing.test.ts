import { describe, expect, it } from "vitest";
import { buildAnchoredWords } from "./anchoredWords";
import { indexOpeningTokens } from "./matching";
import { parseTranscriptText } from "./textParse";
import { distributeTokenTimings, fillMissingTimings, sanitizeWordTimings } from "./timing";
import type { AnchorMatch } from "./types";
import { clampWindowToDuration, endWindow, openingWindow } from "./windows";

const spans = (timed: { start: number; end: number }[]) => timed.map((t) => [+t.start.toFixed(3), +t.end.toFixed(3)]);

describe("windows", () => {
  const cases: { why: string; got: () => unknown; want: unknown }[] = [
    { why: "opening window of a 3 s file reaches past its end", got: () => openingWindow(3, null), want: { startSec: 0, endSec: 5 } },
    { why: "clamped before recognition: inside the file, at least 2 s", got: () => clampWindowToDuration(openingWindow(3, null), 3), want: { startSec: 0, endSec: 3 } },
    { why: "a late first speech start is pulled back to 5 s before the end", got: () => openingWindow(3, { firstSpeechStart: 2.5 }), want: { startSec: 0, endSec: 5 } },
    { why: "the end window of a 3 s file", got: () => endWindow(3), want: { startSec: 0, endSec: 5 } },
    { why: "its clamp keeps 2 s even from a late start", got: () => clampWindowToDuration({ startSec: 2.9, endSec: 5 }, 3), want: { startSec: 2, endSec: 4 } },
    { why: "a first speech start opens the window on a long file", got: () => openingWindow(600, { firstSpeechStart: 12 }), want: { startSec: 12, endSec: 57 } },
    { why: "a negative first speech start counts as none", got: () => openingWindow(600, { firstSpeechStart: -1 }), want: { startSec: 0, endSec: 45 } },
    { why: "the last 45 s of a long file", got: () => endWindow(100), want: { startSec: 54.95, endSec: 99.95 } },
  ];
  it.each(cases)("$why", ({ got, want }) => {
    const value = got() as Record<string, number>;
    expect(Object.fromEntries(Object.entries(value).map(([k, v]) => [k, +v.toFixed(3)]))).toEqual(want);
  });
});

describe("distributeTokenTimings", () => {
  it("splits evenly without hints", () => {
    expect(spans(distributeTokenTimings(["a", "b", "c", "d"], 1, 3))).toEqual([[1, 1.5], [1.5, 2], [2, 2.5], [2.5, 3]]);
  });

  it("weighs by letters with seconds per character, scaled into the span", () => {
    expect(spans(distributeTokenTimings(["ab", "abcd"], 0, 10, { secPerChar: 0.5 }))).toEqual([[0, 1], [1, 3]]);
    expect(spans(distributeTokenTimings(["ab", "abcd"], 0, 1.5, { secPerChar: 0.5 }))).toEqual([[0, 0.5], [0.5, 1.5]]);
  });

  it("peaks whose start bin is the last bin give the even split", () => {
    const peaks = { duration: 4, min: [-0.5, -0.5, -0.5, -0.5], max: [0.5, 0.5, 0.5, 0.5] };
    expect(spans(distributeTokenTimings(["a", "b"], 3.2, 4, peaks))).toEqual([[3.2, 3.6], [3.6, 4]]);
  });

  it("gives loud bins more of the span than quiet ones", () => {
    // bins of 1 s: silence, speech, silence, speech
    const peaks = { duration: 4, min: [0, -1, 0, -1], max: [0, 1, 0, 1] };
    const timed = distributeTokenTimings(["a", "b"], 0, 3.99, peaks);
    expect(timed[0].end - timed[0].start).toBeCloseTo(2, 1);
    expect(timed[1].end).toBe(3.99);
  });

  it("snaps a boundary to the loudest bin within tolerance", () => {
    const min = Array(40).fill(-0.1);
    const max = Array(40).fill(0.1);
    max[21] = 0.9;
    const timed = distributeTokenTimings(["a", "b"], 0, 3.9, { peaks: { duration: 4, min, max }, peakSnapToleranceSec: 0.45 });
    expect(timed[1].start).toBeCloseTo(2.15, 5);
    expect(timed[0].end).toBe(timed[1].start);
  });
});

describe("word repairs", () => {
  it("fillMissingTimings lays words without times end to end at 0.35 s before sanitising", () => {
    const filled = fillMissingTimings([{ word: "a" }, { word: "b" }, { word: "c" }, { word: "d" }]);
    expect(filled[0].start).toBe(0);
    filled.forEach((w, i) => {
      // the final sanitising pulls each length only 10 % towards its target
      expect(w.end - w.start).toBeGreaterThan(0.3);
      if (i > 0) expect(w.start).toBeGreaterThanOrEqual(filled[i - 1].end - 1e-9);
    });
    expect(filled[3].end).toBeLessThanOrEqual(1.4 + 1e-9);
  });

  it("fillMissingTimings spreads a gap between timed neighbours", () => {
    const filled = fillMissingTimings([{ word: "a", start: 0, end: 0.5 }, { word: "b" }, { word: "c" }, { word: "d", start: 1.5, end: 2 }], 2);
    expect(filled[1].start).toBeGreaterThanOrEqual(0.45);
    expect(filled[2].end).toBeLessThanOrEqual(1.55);
    expect(filled[3].end).toBeLessThanOrEqual(2);
  });

  it("sanitizeWordTimings repairs broken spans, overlaps and the end, on copies", () => {
    const input = [
      { word: "one", start: Number.NaN, end: 0.3 },
      { word: "two", start: 0.2, end: 0.1 },
      { word: "three", start: 0.5, end: 9 },
    ];
    const copy = structuredClone(input);
    const out = sanitizeWordTimings(input, 2);
    expect(input).toEqual(copy);
    expect(out[0].start).toBeGreaterThanOrEqual(0);
    for (let i = 1; i < out.length; i += 1) expect(out[i].start).toBeGreaterThanOrEqual(out[i - 1].end - 1e-9);
    expect(out[2].end).toBeLessThanOrEqual(2);
    out.forEach((w) => expect(w.end).toBeGreaterThan(w.start));
  });
});

describe("buildAnchoredWords", () => {
  const parse = parseTranscriptText("THE COURT: Good morning everyone, as follows: we begin today with the first matter");
  const match = (pairs: [number, number][], start: number, end: number): AnchorMatch => ({
    anchorStartSec: start,
    anchorEndSec: end,
    matchedTokenCount: pairs.length,
    confidence: 1,
    asrWordStartIndex: 0,
    firstImportIndex: pairs[0][0],
    lastImportIndex: pairs[pairs.length - 1][0],
    pairs: pairs.map(([importIndex, asrIndex]) => ({ importIndex, asrIndex })),
  });

  it("paired tokens take the heard times, a label lasts 0.01 s, the rest follows at the anchor's pace", () => {
    expect(indexOpeningTokens(parse.tokens, ["Good", "morning"]).map((t) => t.importIndex)).toEqual([0, 1]);
    const asrWords = [{ word: "good", start: 1, end: 1.4 }, { word: "morning", start: 1.45, end: 1.9 }];
    const words = buildAnchoredWords({ tokens: parse.tokens, paragraphs: parse.paragraphs, match: match([[0, 0], [1, 1]], 1, 1.9), asrWords, durationSec: 20 });
    expect(words.map((w) => w.word)).toEqual(parse.tokens);
    expect(words.every((w) => w.speaker === "THE COURT")).toBe(true);
    expect(words.slice(0, 2).map((w) => w.tokenOrigin)).toEqual(["whisperx", "whisperx"]);
    expect(words[0].start).toBeCloseTo(1, 1);
    expect(words[1].end).toBeCloseTo(1.9, 1);
    const follows = words[4];
    expect(follows.word).toBe("follows:");
    // a label is never timed by audio; its length only grows as far as smoothing pulls it
    expect(follows.end - follows.start).toBeLessThan(0.1);
    // after the anchor the words keep its pace of speech (seconds per character), not the whole rest
    expect(words[2].start).toBeGreaterThanOrEqual(1.9);
    expect(words.at(-1)!.end).toBeLessThan(10);
    words.slice(1).forEach((w, i) => expect(w.start).toBeGreaterThanOrEqual(words[i].end - 1e-9));
  });

  it("the words after the anchor are weighted by syllables, not letters", () => {
    // "strengths" has nine letters and one syllable, "banana" six letters and three
    const text = parseTranscriptText("THE COURT: Good morning strengths banana");
    const asrWords = [{ word: "good", start: 1, end: 1.4 }, { word: "morning", start: 1.45, end: 1.9 }];
    const words = buildAnchoredWords({ tokens: text.tokens, paragraphs: text.paragraphs, match: match([[0, 0], [1, 1]], 1, 1.9), asrWords, durationSec: 20 });
    const length = (token: string) => words.find((w) => w.word === token)!.end - words.find((w) => w.word === token)!.start;
    // by letters "banana" would get two thirds of the time of "strengths"; by syllables about three times it
    expect(length("banana") / length("strengths")).toBeGreaterThan(2);
  });
});
