import { describe, expect, it } from "vitest";
import { speechActivityFromRms, speechScanToActivityAnalysis, computeSilenceIntervalsFromVad, mergeSilenceIntervalSources } from "./activity";
import {
  activeChannelsLookLikeOneVoice,
  argmaxWithGap,
  type ChannelVolumeEntry,
  computeChannelGainsFromPeakRms,
  computeOvertalkRegions,
  countActiveChannelsFromVolume,
  detectBleedChannels,
  dominantChannelByPeakRms,
  dominantChannelFromVolumeBinsAtTime,
  dominantChannelOverSpan,
  normalizeRelativeRms,
  parseChannelVolumeFromMetadata,
  parseOvertalkRegionsFromMetadata,
} from "./channelLevels";

/** A curve of `bins` bins at `base`, with the listed bins at `loud`. */
const curve = (bins: number, loud: number[], level = 0.3, base = 0) => Array.from({ length: bins }, (_, b) => (loud.includes(b) ? level : base));
const peaked = (...peaks: number[]): ChannelVolumeEntry[] => peaks.map((peak, ch) => ({ ch, rms: [0, peak, peak / 2] }));

describe("overtalk regions", () => {
  it("two channels loud together in bins 3, 4 and 6 of 200 give [3w, 5w] and [6w, 7w]", () => {
    const data = [
      { ch: 0, rms: curve(200, [3, 4, 6, 9]) },
      { ch: 1, rms: curve(200, [3, 4, 6]) },
      { ch: 2, rms: curve(200, [9], 0.04) },
    ];
    const w = 100 / 200;
    expect(computeOvertalkRegions(data, 100)).toEqual([
      { start: 3 * w, end: 5 * w, channels: [0, 1] },
      { start: 6 * w, end: 7 * w, channels: [0, 1] },
    ]);
  });

  it("a region takes the union of the channels of its bins, ascending", () => {
    const data = [
      { ch: 2, rms: [0.2, 0.2, 0] },
      { ch: 0, rms: [0.2, 0, 0.2] },
      { ch: 1, rms: [0, 0.2] },
    ];
    expect(computeOvertalkRegions(data, 3)).toEqual([{ start: 0, end: 2, channels: [0, 1, 2] }]);
  });
});

describe("active channels and gains", () => {
  it.each([
    { name: "above the threshold", peaks: [0.4, 0.1, 0.01], active: [0, 1] },
    // none above 0.05: 0.2 × 0.02 = 0.004 is the bar
    { name: "quiet recording: a fifth of the loudest", peaks: [0.02, 0.01, 0.003], active: [0, 1] },
    { name: "all silent", peaks: [0, 0], active: [] },
  ])("$name", ({ peaks, active }) => {
    expect(countActiveChannelsFromVolume(peaked(...peaks))).toEqual({ activeChannelCount: active.length, activeChannels: active });
  });

  it.each([
    // 0.4 / 0.1 = 4 is clamped to 2; the inactive channel keeps 1
    { peaks: [0.4, 0.1, 0.01], gains: { 0: 1, 1: 2, 2: 1 } },
    { peaks: [0.4, 0.3], gains: { 0: 1, 1: 0.4 / 0.3 } },
    { peaks: [0, 0], gains: { 0: 1, 1: 1 } },
    { peaks: [], gains: {} },
  ])("gains for peaks $peaks", ({ peaks, gains }) => {
    expect(computeChannelGainsFromPeakRms(peaked(...peaks))).toEqual(gains);
  });
});

describe("speech activity", () => {
  it("curves that peak at 0.02 speak above 0.005", () => {
    const data = [{ ch: 0, rms: [0, 0.006, 0.02, 0.004, 0.004, 0.004, 0.004, 0.004, 0.004, 0.01] }];
    expect(speechActivityFromRms(data, 10)).toEqual({
      firstSpeechStart: 1,
      activityIntervals: [
        { start: 1, end: 3, avgLevel: 0.6 },
        { start: 9, end: 10, avgLevel: 0.6 },
      ],
      silencePeriods: [
        { start: 0, end: 1 },
        { start: 3, end: 9 },
      ],
    });
  });

  it("intervals closer than 0.25 s merge, shorter than 0.08 s drop; nothing heard is one silence", () => {
    const data = [{ ch: 0, rms: [0.1, 0.1, 0, 0.1, 0, 0, 0, 0] }];
    // bins of 0.1 s: [0, 0.2] and [0.3, 0.4] merge; the recording's tail is silent
    expect(speechActivityFromRms(data, 0.8).activityIntervals).toEqual([{ start: 0, end: expect.closeTo(0.4, 9), avgLevel: 0.6 }]);
    expect(speechActivityFromRms([{ ch: 0, rms: [0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0] }], 0.5).activityIntervals).toEqual([]);
    expect(speechActivityFromRms([{ ch: 0, rms: [0, 0] }], 4).silencePeriods).toEqual([{ start: 0, end: 4 }]);
    expect(speechActivityFromRms([], 4)).toEqual({ firstSpeechStart: 0, activityIntervals: [], silencePeriods: [] });
  });

  it("a scan without activity intervals uses its speech segments, 0.7 without a confidence", () => {
    const scan = {
      speechSegments: [{ start: 1, end: 2 }, { start: 3, end: 4, confidence: 0.9 }],
      silencePeriods: [{ start: 0, end: 1 }],
      activityIntervals: [],
      firstSpeechStart: 1,
      durationSec: 5,
      method: "earshot",
    };
    expect(speechScanToActivityAnalysis(scan)).toEqual({
      firstSpeechStart: 1,
      activityIntervals: [
        { start: 1, end: 2, avgLevel: 0.7 },
        { start: 3, end: 4, avgLevel: 0.9 },
      ],
      silencePeriods: [{ start: 0, end: 1 }],
    });
  });

  it("silences [0, 12] and [11, 30] merge into one of 30 s; a lone 9 s one is dropped", () => {
    expect(mergeSilenceIntervalSources([{ start: 0, end: 12 }], [{ start: 11, end: 30 }])).toEqual([{ start: 0, end: 30, durationSec: 30 }]);
    expect(mergeSilenceIntervalSources([{ start: 40, end: 49 }], [])).toEqual([]);
    expect(computeSilenceIntervalsFromVad([{ start: 1, end: 2 }], -5)).toEqual([{ start: 1, end: 2, durationSec: 1 }]);
  });
});

describe("channel functions", () => {
  it.each([
    { values: [0.2, 0.5, 0.5, 0.1], skip: [], result: { winner: 1, margin: 0 } },
    { values: [0.2, 0.5, 0.4], skip: [1], result: { winner: 2, margin: expect.closeTo(0.2, 9) } },
    { values: [0.7], skip: [], result: { winner: 0, margin: 0.7 } },
    { values: [0, 0, 0], skip: [0], result: { winner: 1, margin: 0 } },
    { values: [0.3], skip: [0], result: undefined },
  ])("argmaxWithGap($values, skip $skip)", ({ values, skip, result }) => {
    expect(argmaxWithGap(values, new Set(skip))).toEqual(result);
  });

  it("relative levels are scaled to the largest", () => {
    expect(normalizeRelativeRms([])).toEqual([]);
    expect(normalizeRelativeRms([0.5, 0.25]).map((v) => v.toFixed(4))).toEqual(["1.0000", "0.5000"]);
  });

  it("the dominant channel at a time reads the bin of that time over a level array of at least four channels", () => {
    const data = [
      { ch: 0, rms: [0.1, 0.0, 0.0, 0.0] },
      { ch: 1, rms: [0.0, 0.3, 0.0] },
      { ch: 5, rms: [0.0, 0.0, 0.0, 0.2] },
    ];
    expect([0.5, 1.5, 2.5, 3.9, 99].map((t) => dominantChannelFromVolumeBinsAtTime(data, t, 4))).toEqual([0, 1, 0, 5, 5]);
    // all zero at 2.5 s: the lowest channel not skipped wins, data or none
    expect(dominantChannelFromVolumeBinsAtTime(data, 2.5, 4, new Set([0]))).toBe(1);
    expect(dominantChannelFromVolumeBinsAtTime([{ ch: 0, rms: [0] }, { ch: 1, rms: [0] }], 0, 1, new Set([0, 1]))).toBe(2);
    expect([dominantChannelFromVolumeBinsAtTime([], 1, 4), dominantChannelFromVolumeBinsAtTime(data, 1, 0), dominantChannelFromVolumeBinsAtTime(data, Number.NaN, 4)]).toEqual([
      undefined,
      undefined,
      undefined,
    ]);
  });

  it("the loudest channel overall skips the skipped and keeps the first of equals", () => {
    expect(dominantChannelByPeakRms(peaked(0.2, 0.4, 0.4))).toBe(1);
    expect(dominantChannelByPeakRms(peaked(0.2, 0.4, 0.4), new Set([1]))).toBe(2);
    expect(dominantChannelByPeakRms(peaked(0.2), new Set([0]))).toBe(0);
  });

  // 40 quarter-second bins: a voice's level rising and falling with its syllables and pauses
  const voice = Array.from({ length: 40 }, (_, b) => 0.02 + 0.3 * Math.abs(Math.sin(b * 0.7)) * (b % 10 < 7 ? 1 : 0.05));
  const turns = (gain: number, bleed: number) => [0, 1].map((ch) => ({ ch, rms: voice.map((v, b) => (Math.floor(b / 10) % 2 === ch ? v * gain : v * bleed)) }));
  it.each([
    { name: "one voice on both channels at different gains", data: [{ ch: 0, rms: voice }, { ch: 1, rms: voice.map((v) => v * 0.9) }], listed: [0, 1], oneVoice: true },
    { name: "one voice on three channels", data: [0, 1, 2].map((ch) => ({ ch, rms: voice.map((v) => v * (1 - ch / 10)) })), listed: [0, 1, 2], oneVoice: true },
    // separate talkers taking turns, levels evened out by the split, bleed at -18 dB: equal peaks, not one voice
    { name: "turns with even peaks and bleed", data: turns(1, 0.126), listed: [0, 1], oneVoice: false },
    { name: "one listed channel", data: [{ ch: 0, rms: voice }, { ch: 1, rms: voice }], listed: [0], oneVoice: false },
    // a listed channel without data or with a silent curve drops out
    { name: "a listed channel without data", data: [{ ch: 0, rms: voice }], listed: [0, 3], oneVoice: false },
    { name: "a silent curve", data: [{ ch: 0, rms: voice }, { ch: 1, rms: voice.map(() => 0) }], listed: [0, 1], oneVoice: false },
  ])("one voice on every channel: $oneVoice for $name", ({ data, listed, oneVoice }) => {
    expect(activeChannelsLookLikeOneVoice(data, listed)).toBe(oneVoice);
  });

  it.each([
    // bins of 1 s: channel 0 loud in 0–2, channel 1 in 3
    { name: "the channel loud over most of the span, where the midpoint's bin says the other", start: 0.2, end: 3.4, channel: 0 },
    { name: "a span inside one bin", start: 3.1, end: 3.6, channel: 1 },
    { name: "a span ending on a bin's edge does not reach the next bin", start: 2.5, end: 3, channel: 0 },
    { name: "no usable end: the bin of the start", start: 3.2, end: Number.NaN, channel: 1 },
  ])("the loudest channel over a word's span: $name", ({ start, end, channel }) => {
    const data = [
      { ch: 0, rms: [0.3, 0.3, 0.3, 0.02] },
      { ch: 1, rms: [0.02, 0.02, 0.1, 0.3] },
    ];
    expect(dominantChannelOverSpan(data, start, end, 4)).toBe(channel);
  });

  it("a channel that wins 90 % of the bins of four is bleed; with two channels nothing is", () => {
    const bins = 20;
    // channel 3 hears everyone and is loudest in all but two bins
    const mix = Array.from({ length: bins }, (_, b) => (b < 2 ? 0.1 : 0.5));
    const voice = (from: number) => Array.from({ length: bins }, (_, b) => (b >= from && b < from + 6 ? 0.3 : 0.01));
    const four = [
      { ch: 0, rms: voice(0).map((v, b) => (b < 2 ? 0.4 : v)) },
      { ch: 1, rms: voice(6) },
      { ch: 2, rms: voice(12) },
      { ch: 3, rms: mix },
    ];
    expect(detectBleedChannels(four, 20)).toEqual(new Set([3]));
    expect(detectBleedChannels([four[0], four[3]], 20)).toEqual(new Set());
    // quiet overall: nothing to tell apart
    expect(detectBleedChannels(four.map((e) => ({ ch: e.ch, rms: e.rms.map((v) => v / 20) })), 20)).toEqual(new Set());
  });

  it("metadata readers keep only what is usable", () => {
    expect(parseChannelVolumeFromMetadata({ channelVolumeData: [{ ch: 0, rms: [] }, { ch: "1", rms: [1] }] })).toBeUndefined();
    expect(parseChannelVolumeFromMetadata({ channelVolumeData: [{ ch: 1, rms: [0.1, "x"] }] })).toEqual([{ ch: 1, rms: [0.1, 0] }]);
    expect(parseChannelVolumeFromMetadata({})).toBeUndefined();
    expect(parseOvertalkRegionsFromMetadata({ overtalkRegions: [{ start: 1, end: 2, channels: [0, "x", 2] }, { start: "1", end: 2, channels: [] }] })).toEqual([
      { start: 1, end: 2, channels: [0, 2] },
    ]);
    expect(parseOvertalkRegionsFromMetadata(undefined)).toEqual([]);
  });
});
