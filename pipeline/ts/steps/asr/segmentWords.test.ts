import { describe, expect, it } from "vitest";
import { segmentsToWords } from "./segmentWords";

const chunked = { offsetSec: 0, missingSegmentEnd: "zero" } as const;
const single = { offsetSec: 0, missingSegmentEnd: "segmentStart" } as const;
const spans = (words: { start: number; end: number }[]) => words.map((w) => [w.start, w.end]);

describe("segments to words", () => {
  it.each([
    // four words in 2 s: half a second each, the last ending exactly at the segment's end
    { name: "a segment without words", segments: [{ start: 10, end: 12, text: " we will  begin now " }], options: chunked, spans: [[10, 10.5], [10.5, 11], [11, 11.5], [11.5, 12]] },
    { name: "the unit's start moves every time", segments: [{ start: 10, end: 12, text: "one two" }], options: { ...chunked, offsetSec: 1800 }, spans: [[1810, 1811], [1811, 1812]] },
    // a missing end: 0 in the chunked step, the segment's start in the single-file step;
    // either way no word ends before it starts
    { name: "no end, chunked", segments: [{ start: 4, text: "a b" }], options: chunked, spans: [[4, 4], [4, 4]] },
    { name: "no end, single file", segments: [{ start: 4, text: "a b" }], options: single, spans: [[4, 4], [4, 4]] },
    { name: "no end, listed word without times", segments: [{ start: 4, words: [{ word: "a" }, { word: "b", start: 4.5, end: 5 }] }], options: single, spans: [[4, 4], [4.5, 5]] },
    // a word without start takes its segment's start; a missing segment start counts 0
    { name: "listed words", segments: [{ start: 3, end: 6, words: [{ word: "x", end: 3.5 }, { text: "y", start: 4, end: 4.2 }, { word: "  " }] }, { end: 1, text: "z" }], options: chunked, spans: [[3, 3.5], [4, 4.2], [0, 1]] },
    { name: "an empty text gives nothing", segments: [{ start: 1, end: 2, text: "   " }, { start: 1, end: 2, words: [] }, "junk", null], options: chunked, spans: [] },
  ])("$name", ({ segments, options, spans: expected }) => {
    expect(spans(segmentsToWords(segments, options))).toEqual(expected);
  });

  it("words carry text, confidence (score standing in), speaker and the fixed fields", () => {
    const segments = [
      { start: 0, end: 2, speaker: "SPEAKER_01", words: [{ word: " Good ", start: 0, end: 0.5, score: 0.8 }, { word: "morning", start: 0.6, end: 1, confidence: 0.9, score: 0.1, speaker: "SPEAKER_02" }] },
      { start: 2, end: 3, text: "Thanks" },
    ];
    expect(segmentsToWords(segments, chunked)).toEqual([
      { start: 0, end: 0.5, word: "Good", speaker: "SPEAKER_01", confidence: 0.8, punctuation: "", isFiller: false, isCorrected: false, tokenOrigin: "whisperx" },
      { start: 0.6, end: 1, word: "morning", speaker: "SPEAKER_02", confidence: 0.9, punctuation: "", isFiller: false, isCorrected: false, tokenOrigin: "whisperx" },
      // no speaker anywhere: none
      { start: 2, end: 3, word: "Thanks", punctuation: "", isFiller: false, isCorrected: false, tokenOrigin: "whisperx" },
    ]);
  });

  it("a channel recording names the channel as speaker, whatever WhisperX says", () => {
    const segments = [{ start: 0, end: 1, speaker: "SPEAKER_00", words: [{ word: "a", start: 0, end: 0.4, speaker: "SPEAKER_03" }] }, { start: 1, end: 2, text: "b" }];
    const words = segmentsToWords(segments, { ...single, channelIndex: 2 });
    expect(words.map((w) => [w.speaker, w.channel])).toEqual([["CHANNEL_2", 2], ["CHANNEL_2", 2]]);
  });
});
