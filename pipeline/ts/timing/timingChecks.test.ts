import { describe, expect, it } from "vitest";
import { formatVadMethodLabel, parseActivityAnalysisFromJson, speechScanToParsedActivity } from "../../../ui/common/activityAnalysis";
import type { WordJson } from "../model/records";
import { detectInterpolatedRuns, mergeTimingIssuesToSpans, runWordTimingQa, runZevuzoreduZanityCheck, type TimingIssue } from "./timingChecks";
import { resolveTimingContext } from "./timingContext";

const w = (start: number, end: number, extra: Partial<WordJson> = {}): WordJson => ({ word: "word", start, end, speaker: "A", ...extra });
const kinds = (issues: { kind: string }[]) => issues.map((i) => i.kind);
const silence = (start: number, end: number) => ({ firstSpeechStart: 0, activityIntervals: [], silencePeriods: [{ start, end }], scanMethod: "earshot" });

describe("word-timing QA", () => {
  it.each([
    // a 0.02 s word: one high issue and nothing else for it
    { name: "too short", words: [w(0, 0.02, { tokenOrigin: "llm" })], activity: undefined, expected: ["inverted_bounds"] },
    { name: "0.5 ms overlap is tolerated", words: [w(0, 1), w(0.9995, 1.5)], activity: undefined, expected: [] },
    { name: "overlap", words: [w(0, 1), w(0.9, 1.5)], activity: undefined, expected: ["non_monotonic"] },
    { name: "3 s gap in silence is excused", words: [w(0, 1), w(4, 4.5)], activity: silence(1.5, 3.5), expected: [] },
    { name: "3 s gap without activity data", words: [w(0, 1), w(4, 4.5)], activity: undefined, expected: ["gap_too_large"] },
    { name: "word in silence without levels", words: [w(2, 2.5)], activity: silence(1, 3), expected: ["no_speech_for_words"] },
  ])("$name", ({ words, activity, expected }) => {
    const qa = runWordTimingQa({ words, activityAnalysis: activity });
    expect(kinds(qa.issues)).toEqual(expected);
    if (expected[0] === "gap_too_large") expect(qa.issues[0]).toMatchObject({ wordStartIdx: 0, wordEndIdx: 1, start: 1, end: 4, detail: "gap 3.00s" });
  });

  it("levels without activity data never flag silence; a quiet assigned channel names both channels from 1", () => {
    const volume = [
      { ch: 0, rms: [0.2, 0.2] },
      { ch: 1, rms: [0, 0] },
      { ch: 2, rms: [0.01, 0.01] },
    ];
    const qa = runWordTimingQa({ words: [w(0.2, 0.6, { channel: 2 })], channelVolumeData: volume, totalDurationSec: 2 });
    expect(qa.issues).toEqual([{ wordStartIdx: 0, wordEndIdx: 0, severity: "high", kind: "channel_inactive", start: 0.2, end: 0.6, detail: "assigned ch3 inactive; dominant ch1" }]);
    const quiet = runWordTimingQa({ words: [w(0.2, 0.6)], channelVolumeData: [{ ch: 0, rms: [0, 0] }], totalDurationSec: 2 });
    expect(quiet.issues).toEqual([]);
    const overtalk = runWordTimingQa({ words: [w(0.2, 0.6, { channel: 0 })], channelVolumeData: volume, overtalkRegions: [{ start: 0, end: 1, channels: [1, 2] }], totalDurationSec: 2 });
    expect(overtalk.issues.map((i) => i.detail)).toEqual(["overtalk channels [2,3]"]);
  });

  it("250 possible issues keep the first 200; the score counts the words under high issues", () => {
    const many = Array.from({ length: 250 }, (_, i) => w(i, i + 0.01));
    const capped = runWordTimingQa({ words: many });
    expect([capped.issueCount, capped.highCount, capped.issues[199].wordStartIdx, capped.timingQaScore]).toEqual([200, 200, 199, 20]);
    const words = Array.from({ length: 200 }, (_, i) => w(i, i + 0.5));
    for (const k of [10, 11, 50]) words[k] = w(k, k + 0.01);
    expect(runWordTimingQa({ words }).timingQaScore).toBe(98.5);
    expect(runWordTimingQa({ words: [] }).timingQaScore).toBe(100);
  });

  it("issues on words 3 and 4 form one span; one on word 6 opens another", () => {
    const issue = (i: number, severity: TimingIssue["severity"], kind: string): TimingIssue => ({ wordStartIdx: i, wordEndIdx: i, severity, kind, start: i, end: i + 0.5, detail: "" });
    expect(mergeTimingIssuesToSpans([issue(6, "low", "c"), issue(3, "medium", "a"), issue(4, "high", "b")])).toEqual([
      { startIdx: 3, endIdx: 4, startSec: 3, endSec: 4.5, maxSeverity: "high", kinds: ["a", "b"] },
      { startIdx: 6, endIdx: 6, startSec: 6, endSec: 6.5, maxSeverity: "low", kinds: ["c"] },
    ]);
  });
});

describe("sanity check", () => {
  it.each([
    { name: "3 s gap", words: [w(0, 1), w(4, 4.5)], expected: ["adjacent_gap_large"] },
    { name: "0.5 s gap", words: [w(0, 1), w(1.5, 2)], expected: ["highlight_gap"] },
    { name: "too short", words: [w(0, 1), w(1, 1.02)], expected: ["inverted_bounds"] },
    { name: "earlier start", words: [w(1, 2), w(0.5, 2.5)], expected: ["time_order_mismatch", "non_monotonic"] },
    { name: "no speaker, then a blank segment", words: [w(0, 1, { speaker: " " })], expected: ["missing_speaker"] },
    // U+200B is no white space: a segment of break tokens has text
    { name: "break tokens only", words: [w(0, 1, { word: "\u200b", speaker: "B" }), w(1, 1.4)], expected: [] },
    { name: "blank text", words: [w(0, 1, { word: "  ", speaker: "B" }), w(1, 1.4)], expected: ["empty_speaker_segment"] },
  ])("$name", ({ words, expected }) => {
    expect(kinds(runZevuzoreduZanityCheck({ words }).issues)).toEqual(expected);
  });

  it("five equal-width words are an interpolated run, three are not", () => {
    const run = (n: number) => Array.from({ length: n }, (_, i) => w(i * 0.25, i * 0.25 + 0.25 + (i % 2) * 0.001));
    expect(detectInterpolatedRuns(run(5))).toEqual([0, 1, 2, 3, 4]);
    expect(detectInterpolatedRuns(run(3))).toEqual([]);
    expect(runZevuzoreduZanityCheck({ words: [] })).toMatchObject({ sanityScore: 100, issueCount: 0, segmentCount: 0 });
  });
});

describe("activity readers and the timing context", () => {
  it("reads valid ranges, derives speech segments, and is none when nothing is there", () => {
    const parsed = parseActivityAnalysisFromJson(' {"activityIntervals":[{"start":1,"end":2},{"start":3,"end":3}],"silencePeriods":[5,{"start":0,"end":1}],"method":"silero"} ');
    expect(parsed).toEqual({ firstSpeechStart: 1, activityIntervals: [{ start: 1, end: 2, avgLevel: 0 }], silencePeriods: [{ start: 0, end: 1 }], speechSegments: [{ start: 1, end: 2 }], scanMethod: "silero" });
    expect([parseActivityAnalysisFromJson("{}"), parseActivityAnalysisFromJson("[1]"), parseActivityAnalysisFromJson(" "), parseActivityAnalysisFromJson("{")]).toEqual([null, null, null, null]);
    const scan = speechScanToParsedActivity({ speechSegments: [{ start: 1, end: 2 }], silencePeriods: [], activityIntervals: [], firstSpeechStart: 1, method: "earshot" });
    expect(scan.activityIntervals).toEqual([{ start: 1, end: 2, avgLevel: 0.7 }]);
    expect(["silero", "ffmpeg_silencedetect", "rms_fallback", "golden_skip", "unknown", "other", undefined].map(formatVadMethodLabel)).toEqual(["Silero", "ffmpeg", "RMS", undefined, undefined, "other", undefined]);
  });

  it("the context prefers the channel files, then the joined paths and durations of the run", () => {
    expect(resolveTimingContext({ channelFiles: { allMixPath: "/m", channelPaths: ["/c0", 3], totalDurationSec: 9 }, joinedMixPath: "/j", totalDurationSec: 5 })).toMatchObject({
      allMixPath: "/m",
      channelPaths: ["/c0"],
      totalDurationSec: 9,
    });
    expect(resolveTimingContext({ joinedMixPath: "/j", joinedChannelPaths: ["/c"], durationSec: 4 })).toMatchObject({ allMixPath: "/j", channelPaths: ["/c"], totalDurationSec: 4, activityAnalysis: undefined });
    expect(resolveTimingContext({ audioFilePath: "/a", activityAnalysis: silence(0, 1) }).activityAnalysis).toEqual(silence(0, 1));
  });
});
