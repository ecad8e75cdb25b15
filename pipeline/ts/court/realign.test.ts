import { describe, expect, it } from "vitest";
import type { WordJson } from "../model/records";
import {
  clampSequentialTimings,
  distributeWordTimingsInGap,
  extractLineSpeakerAndText,
  fuzzyAlignTokensToSourceWords,
  fuzzyTokenMatch,
  isStandaloneProceduralFormattedLine,
  normalizeChannelPipelinePlaceholdersInSpan,
  proportionalRetimeWordSpan,
  realignFormattedChunkToSourceWords,
  spliceFormattedChunkIntoWords,
  stabilizeSpeakersOnSingleSourceChunk,
} from "./realign";

const BREAK = "\u200B";
const w = (word: string, start: number, speaker = "SPEAKER_00", extra: Partial<WordJson> = {}): WordJson => ({ word, start, end: start + 0.4, speaker, confidence: 0.9, channel: 0, ...extra });
const sentence = (text: string, from: number, speaker = "SPEAKER_00") => text.split(" ").map((token, i) => w(token, from + i * 0.5, speaker));
const chunkOf = (words: WordJson[]) => ({ text: "", wordStartIdx: 0, wordEndIdx: words.length - 1, spanStart: words[0].start, spanEnd: words[words.length - 1].end });

describe("line parts", () => {
  it.each([
    ["HIS HONOUR: Yes, thank you.", { speaker: "HIS HONOUR", text: "Yes, thank you." }],
    ["[12:03] SPEAKER_01:  Go on.", { speaker: "SPEAKER_01", text: "Go on." }],
    [": no speaker", { text: ": no speaker" }],
    ["SPEAKER_00:", { text: "SPEAKER_00:" }],
    [`${"x".repeat(80)}: text`, { text: `${"x".repeat(80)}: text` }],
    ["LUNCHEON ADJOURNMENT AT 1:00 PM", { text: "LUNCHEON ADJOURNMENT AT 1:00 PM" }],
    ["<WITNESS NAME, AFFIRMED(10:05)", { text: "<WITNESS NAME, AFFIRMED(10:05)" }],
    ["CROWN PROSECUTOR: At 10:05 you left?", { speaker: "CROWN PROSECUTOR", text: "At 10:05 you left?" }],
  ])("%j", (line, parts) => {
    expect(extractLineSpeakerAndText(line)).toEqual(parts);
  });

  it.each([
    ["(Witness nodded)", true],
    ["(No verbal reply) (again)", false],
    ["IN THE ABSENCE OF THE JURY", true],
    ["LUNCHEON ADJOURNMENT AT 1:00 PM", true],
    ["<WITNESS NAME, AFFIRMED(10:05)", true],
    ["HIS HONOUR: Yes", false],
    ["OK.", false],
    ["Examination", false],
    ["", false],
  ])("procedural %j is %s", (line, procedural) => {
    expect(isStandaloneProceduralFormattedLine(line)).toBe(procedural);
  });
});

describe("token matching", () => {
  it.each([
    ["Honour,", "honour", true],
    ["recieved", "received", true],
    ["colour", "color", true],
    ["the", "a", false],
    ["...", "..."],
    ["Müller", "muller", true],
    ["東京", "東京。", true],
    ["2019", "2018", true],
    ["cat", "dog", false],
    ["don't", "dont", true],
  ])("%s ~ %s", (a, b, expected = false) => {
    expect(fuzzyTokenMatch(a, b)).toBe(expected);
  });

  it("pairs with a lookahead of five, inserts and substitutes", () => {
    const source = sentence("one two three four five six seven", 0);
    expect(fuzzyAlignTokensToSourceWords(source, ["one", "three", "indeed", "four", "zzz", "six", "seven", "extra"])).toEqual([
      { newIndex: 0, sourceIndex: 0 },
      { newIndex: 1, sourceIndex: 2 },
      { newIndex: 2 },
      { newIndex: 3, sourceIndex: 3 },
      { newIndex: 4, sourceIndex: 4 },
      { newIndex: 5, sourceIndex: 5 },
      { newIndex: 6, sourceIndex: 6 },
      { newIndex: 7 },
    ]);
  });
});

describe("realignment", () => {
  it("keeps a corrected word's times and times an added stage direction at the span's end", () => {
    const source = sentence("I went to the shop and bougth some milk there", 0);
    const out = realignFormattedChunkToSourceWords("SPEAKER_00: I went to the shop and bought some milk there.\n(Witness nodded)", 0, 5.4, source[0], source);
    expect(out.slice(0, 10).map((word) => [word.word, word.start, word.tokenOrigin])).toEqual(source.map((word, i) => [i === 6 ? "bought" : i === 9 ? "there." : word.word, word.start, "whisperx"]));
    expect(out[10]).toMatchObject({ word: BREAK, start: source[9].end, end: source[9].end, speaker: "" });
    expect(out.slice(11).map((word) => [word.word, word.tokenOrigin])).toEqual([["(Witness", "llm"], ["nodded)", "llm"]]);
    expect([out[11].start, out[12].end]).toEqual([5.4, 5.5]);
  });

  it("times a heading between two speakers' lines in the gap where it stands", () => {
    const source = [...sentence("We will adjourn", 0, "SPEAKER_00"), ...sentence("Thank you Your Honour", 4, "SPEAKER_01")];
    const out = realignFormattedChunkToSourceWords("HIS HONOUR: We will adjourn.\nSHORT ADJOURNMENT\nSPEAKER_01: Thank you Your Honour.", 0, 5.9, source[0], source);
    const heading = out.filter((word) => word.word === "SHORT" || word.word === "ADJOURNMENT");
    expect(heading).toHaveLength(2);
    expect(heading[0].start).toBe(source[2].end);
    expect(heading[1].end).toBeLessThanOrEqual(source[3].start);
    expect(out.slice(-4).map((word) => [word.word, word.start])).toEqual(source.slice(3).map((word, i) => [i === 3 ? "Honour." : word.word, word.start]));
  });

  it("labels the tokens with the line's speaker and keeps matched times", () => {
    const source = sentence("Sit down please", 1, "SPEAKER_03");
    const out = realignFormattedChunkToSourceWords("HIS HONOUR: Sit down, please.", 1, 2.4, source[0], source);
    expect(out.map((word) => [word.word, word.start, word.speaker])).toEqual([["Sit", 1, "HIS HONOUR"], ["down,", 1.5, "HIS HONOUR"], ["please.", 2, "HIS HONOUR"]]);
  });

  it("puts a break before every later line and times lines past the last source word up to the span's end", () => {
    const source = sentence("Yes", 0);
    const out = realignFormattedChunkToSourceWords("SPEAKER_00: Yes\nSPEAKER_00: And more\nSPEAKER_00: words", 0, 3, source[0], source);
    expect(out.map((word) => word.word)).toEqual(["Yes", BREAK, "And", "more", BREAK, "words"]);
    expect(out.slice(2).filter((word) => word.word !== BREAK).map((word) => word.start >= 3)).toEqual([true, true, true]);
    expect(out.slice(2).filter((word) => word.word !== BREAK).every((word) => word.tokenOrigin === "llm")).toBe(true);
  });

  it("times the whole text proportionally when there are no source words", () => {
    const template = w("x", 0, "SPEAKER_01");
    const out = realignFormattedChunkToSourceWords("A: one two\nB: three", 10, 12, template, []);
    expect(out.map((word) => [word.word, word.speaker])).toEqual([["one", "A"], ["two", "A"], [BREAK, ""], ["three", "B"]]);
    expect(out[0].start).toBe(10);
    expect(out[out.length - 1].end).toBe(12);
  });
});

describe("placeholders and stabilisation", () => {
  it.each([
    ["one other label on the channel replaces placeholders", ["CHANNEL_2", "DEFENCE", `${BREAK}channel_2`], ["DEFENCE", "DEFENCE", `${BREAK}DEFENCE`]],
    ["two other labels leave them", ["CHANNEL_2", "DEFENCE", "HIS HONOUR"], ["CHANNEL_2", "DEFENCE", "HIS HONOUR"]],
  ])("%s", (_name, labels, expected) => {
    const words = labels.map((speaker, i) => w(`t${i}`, i, speaker, { channel: 2 }));
    expect(normalizeChannelPipelinePlaceholdersInSpan(words).map((word) => word.speaker)).toEqual(expected);
  });

  it("puts the single source label back on every title but the judge's", () => {
    const source = sentence("a b c", 0);
    const fresh = ["CROWN PROSECUTOR", "DEFENCE", "his honor", ""].map((speaker, i) => w(`t${i}`, i, speaker));
    expect(stabilizeSpeakersOnSingleSourceChunk(source, fresh).map((word) => word.speaker)).toEqual(["SPEAKER_00", "SPEAKER_00", "his honor", ""]);
  });
});

describe("splice", () => {
  const before = w("Before", 0, "SPEAKER_09");
  const oneSpeaker = sentence("we call the witness now", 1);
  const twoSpeakers = [...sentence("Please sit", 1, "SPEAKER_00"), ...sentence("Thank you", 2, "SPEAKER_01")];

  it.each([
    ["accepts one source speaker answered with two titles", oneSpeaker, "CROWN PROSECUTOR: we call\nHIS HONOUR: the witness now", true],
    ["rejects a collapse of two speakers", twoSpeakers, "HIS HONOUR: Please sit\nHIS HONOUR: Thank you", false],
    ["rejects an empty answer", oneSpeaker, "   ", false],
    ["accepts two speakers relabelled apart", twoSpeakers, "HIS HONOUR: Please sit.\nWITNESS: Thank you.", true],
  ])("%s", (_name, chunkWords, text, accepted) => {
    const words = [before, ...chunkWords, w("After", 9, "SPEAKER_09")];
    const chunk = { ...chunkOf(chunkWords), wordStartIdx: 1, wordEndIdx: chunkWords.length };
    const out = spliceFormattedChunkIntoWords(words, chunk, text);
    if (!accepted) return expect(out).toBe(words);
    expect(out[0]).toBe(before);
    expect(out[out.length - 1].word).toBe("After");
  });

  it("rejects three titles after stabilisation as over-split", () => {
    const words = sentence("a b c", 0);
    expect(spliceFormattedChunkIntoWords(words, chunkOf(words), "HIS HONOUR: a\nHER HONOUR: b\nHIS HONOR: c")).toBe(words);
  });
});

describe("proportional timing", () => {
  it("shares the span by text length with a minimum length", () => {
    const out = distributeWordTimingsInGap([{ word: "a" }, { word: "bbb" }], 0, 0.4, w("t", 0, "S"));
    expect(out.map((word) => [word.start, word.end, word.speaker, word.tokenOrigin])).toEqual([[0, 0.1, "S", "llm"], [0.1, 0.4, "S", "llm"]]);
    const squeezed = distributeWordTimingsInGap([{ word: "a" }, { word: "b" }, { word: "c" }], 1, 1);
    expect(squeezed[2].end).toBeCloseTo(1.15);
    expect(distributeWordTimingsInGap([], 0, 1)).toEqual([]);
  });

  it.each([
    [2, 1],
    [0, 3],
    [-1, 1],
  ])("retiming %i..%i returns the words unchanged", (i, j) => {
    const words = sentence("a b c", 0);
    expect(proportionalRetimeWordSpan(words, i, j, 0, 10)).toBe(words);
  });

  it("retimes a span over its new bounds", () => {
    const words = sentence("aa bb cc", 0);
    const out = proportionalRetimeWordSpan(words, 1, 2, 3, 5);
    expect(out.map((word) => [word.word, word.start, word.end])).toEqual([["aa", 0, 0.4], ["bb", 3, 4], ["cc", 4, 5]]);
  });

  it("moves an overlapping start to the predecessor's end and keeps the word 0.05 s long", () => {
    const words = [{ ...w("a", 0), end: 1 }, { ...w("b", 0.8), end: 0.9 }];
    const out = clampSequentialTimings(words, 0, 1);
    expect([out[1].start, out[1].end]).toEqual([1, 1.05]);
    expect(words[1].start).toBe(0.8);
  });

  it.each([
    // two people at once: each keeps its own time
    { name: "words on two channels overlap", second: { channel: 1 }, third: { channel: 0 }, times: [[0, 1], [0.5, 1.2], [1, 1.4]] },
    { name: "words of two labels without channels overlap", second: { speaker: "B", channel: undefined }, third: { channel: undefined }, first: { channel: undefined }, times: [[0, 1], [0.5, 1.2], [1, 1.4]] },
    // the same talker's words still follow each other, past another talker's word between them
    { name: "one channel's words follow each other", second: { channel: 0 }, third: { channel: 0 }, times: [[0, 1], [1, 1.2], [1.2, 1.4]] },
  ])("$name", ({ first = {}, second, third, times }: { first?: Partial<WordJson>; second: Partial<WordJson>; third: Partial<WordJson>; times: number[][] }) => {
    const words = [
      { ...w("a", 0), end: 1, speaker: "A", channel: 0, ...first },
      { ...w("b", 0.5), end: 1.2, speaker: "A", channel: 0, ...second },
      { ...w("c", 0.9), end: 1.4, speaker: "A", channel: 0, ...third },
    ];
    expect(clampSequentialTimings(words, 0, 2).map((word) => [word.start, word.end])).toEqual(times);
  });
});
