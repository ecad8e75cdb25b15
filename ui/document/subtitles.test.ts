import { describe, expect, it } from "vitest";
import {
  buildSubtitleCues,
  cuesToWords,
  formatParagraphsWithTemplate,
  parseSrtCues,
  parseVttCues,
  wordsToSrt,
  wordsToVtt,
} from "./subtitles";

describe("SRT parsing", () => {
  const cases: { what: string; text: string; cues: { start: number; end: number; text: string }[] }[] = [
    {
      what: "two blocks, CRLF, point or comma before milliseconds",
      text: "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\nthere\r\n\r\n2\r\n01:00:00.250-->01:00:01.000 X:1\r\nAgain\r\n",
      cues: [
        { start: 1, end: 2.5, text: "Hello there" },
        { start: 3600.25, end: 3601, text: "Again" },
      ],
    },
    // a block whose first line is the timing line has no index line: skipped
    { what: "no index line", text: "00:00:01,000 --> 00:00:02,000\nHello\n", cues: [] },
    // a block without text is dropped
    { what: "no text", text: "1\n00:00:01,000 --> 00:00:02,000\n", cues: [] },
    { what: "garbage", text: "not a subtitle\n\nat all", cues: [] },
  ];
  it.each(cases)("$what", ({ text, cues }) => {
    expect(parseSrtCues(text)).toEqual(cues);
  });
});

describe("VTT parsing", () => {
  const cases: { what: string; text: string; cues: { start: number; end: number; text: string }[] }[] = [
    {
      what: "header, cue id, note, two cues",
      text: "WEBVTT\n\ncue-1\n00:00:00.500 --> 00:00:01.000 align:start\nHi\nyou\n\nNOTE skipped\n\n00:00:02.000 --> 00:00:03.000\nBye\n",
      cues: [
        { start: 0.5, end: 1, text: "Hi you" },
        { start: 2, end: 3, text: "Bye" },
      ],
    },
    // times without the hours field are not recognised
    { what: "no hours", text: "webvtt\n\n00:01.000 --> 00:02.000\nHi\n", cues: [] },
  ];
  it.each(cases)("$what", ({ text, cues }) => {
    expect(parseVttCues(text)).toEqual(cues);
  });
});

describe("cues to words", () => {
  it("spreads a cue evenly, the last word ending exactly at the cue's end", () => {
    const words = cuesToWords([
      { start: 1, end: 1.3, text: "one  two three" },
      { start: 5, end: 4, text: "backwards" },
    ]);
    const ms = (v: number) => Math.round(v * 1000);
    expect(words.map((w) => [w.word, ms(w.start), ms(w.end)])).toEqual([
      ["one", 1000, 1100],
      ["two", 1100, 1200],
      ["three", 1200, 1300],
      // a cue that ends before it starts has no length
      ["backwards", 5000, 4000],
    ]);
    expect(words[0]).toMatchObject({ speaker: null, confidence: null, punctuation: null, isFiller: false, isCorrected: false });
  });
});

describe("cue building", () => {
  const word = (w: string, i: number, speaker = "A") => ({ word: w, start: i * 0.5, end: i * 0.5 + 0.5, speaker });

  it("eleven half-second words with one speaker: cues of at most 4 s", () => {
    const words = Array.from({ length: 11 }, (_, i) => word(`w${i}`, i));
    const cues = buildSubtitleCues(words);
    expect(cues.map((c) => [c.start, c.end])).toEqual([
      [0, 4],
      [4, 5.5],
    ]);
    expect(cues.every((c) => c.text.length <= 84 && c.end - c.start <= 4)).toBe(true);
  });

  it("a change of speaker starts a new cue; labels prefix the text; punctuation hugs its word", () => {
    const words = [word("Yes", 0, "Judge"), word(",", 1, "Judge"), word("No", 2, "Counsel"), word("?", 3, "Counsel"), word("ok", 4, " ")];
    const cues = buildSubtitleCues(words, { speakerLabel: (w) => w.speaker });
    expect(cues.map((c) => c.text)).toEqual(["Judge: Yes,", "Counsel: No?", "Speaker: ok"]);
  });

  it("a cue closes before it would pass the character limit", () => {
    const words = [word("aaaa", 0), word("bbbb", 1), word("cccc", 2)];
    expect(buildSubtitleCues(words, { maxChars: 9 }).map((c) => c.text)).toEqual(["aaaa bbbb", "cccc"]);
  });

  it("SRT and VTT text", () => {
    const words = [
      { word: "Hello", start: 0, end: 0.5 },
      { word: "world", start: 3661.0004, end: 3661.9996 },
    ];
    const options = { maxDurationSec: 1 };
    expect(wordsToSrt(words, options)).toBe(
      "1\n00:00:00,000 --> 00:00:00,500\nHello\n\n2\n01:01:01,000 --> 01:01:02,000\nworld\n",
    );
    expect(wordsToVtt(words, options)).toBe(
      "WEBVTT\n\n00:00:00.000 --> 00:00:00.500\nHello\n\n01:01:01.000 --> 01:01:02.000\nworld\n",
    );
  });
});

describe("paragraph templates", () => {
  const paragraphs = [
    { speaker: "HIS HONOUR", start: 3725.9, words: [{ word: "Be" }, { word: "seated." }] },
    { speaker: "MR SMITH", start: 10, words: [] },
    { speaker: "MS JONES", start: 0, words: [{ word: "Thank" }, { word: "you." }] },
  ];
  const cases: { template: string; blank: boolean; text: string }[] = [
    // empty paragraphs are left out; seconds are rounded down
    { template: "{timestamp} {speakerName}:<NewLine>{text}", blank: false, text: "01:02:05 HIS HONOUR:\nBe seated.\n00:00:00 MS JONES:\nThank you." },
    { template: "{speakerName}: {text}", blank: true, text: "HIS HONOUR: Be seated.\n\nMS JONES: Thank you." },
  ];
  it.each(cases)("$template", ({ template, blank, text }) => {
    expect(formatParagraphsWithTemplate(paragraphs, template, { blankLineBetweenParagraphs: blank })).toBe(text);
  });
});
