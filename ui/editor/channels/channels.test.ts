import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../client";
import { recordingBridge } from "../../testing/recordingBridge";
import type { ChannelConfigEntry } from "../audio/multiChannelRules";
import { w } from "../document/testWords";
import type { EditorWord } from "../document/words";
import { autoBalancedConfig, boostFactor, createSmartChannelTracker, labelsFromSuggestions, type PromptPair, VolumePrompts } from "./channelConfigRules";
import { channelLinkBannerState, detectExcludedChannelMismatch, enabledChannelSetOf, enabledChannelsHideAllWords, NO_LOUDNESS_DATA, REPAIR_NOT_SAVED, repairChannelEnablement, repairChannelLinks } from "./channelLinks";
import { channelLinkBannerText } from "./ChannelLinkBanner";
import { boostAndRetranscribeChannel } from "./retranscribeChannel";

const entry = (index: number, extra: Partial<ChannelConfigEntry> = {}): ChannelConfigEntry => ({ index, label: `Channel ${index + 1}`, path: "", enabled: true, volume: 1, ...extra });

beforeEach(() => {
  for (const level of ["log", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  setInvokeBridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("volume prompts after a written mixer change", () => {
  it.each([
    // delta 60: the large prompt, which stays
    { toVolume: 1.6, deltaPercent: 60, size: "large", gain: 160, after7s: "large" },
    // delta 10: the compact prompt, gone 7 s later
    { toVolume: 1.1, deltaPercent: 10, size: "compact", gain: 110, after7s: null },
    // a gain above 300 % is shown as 300 %
    { toVolume: 3.5, deltaPercent: 250, size: "large", gain: 300, after7s: "large" },
  ])("$toVolume → $size prompt at $gain %", ({ toVolume, deltaPercent, size, gain, after7s }) => {
    vi.useFakeTimers();
    let seen: PromptPair = { large: null, compact: null };
    const prompts = new VolumePrompts((pair) => (seen = pair));
    prompts.show({ channelIndex: 1, toVolume, deltaPercent, anchor: { x: 10, y: 20 } }, [entry(0), entry(1, { label: "Judge" })]);
    const shown = seen[size as "large" | "compact"];
    expect(shown).toEqual({ channelIndex: 1, channelLabel: "Judge", gainPercent: gain, deltaPercent, anchor: { x: 10, y: 20 } });
    expect(seen[size === "large" ? "compact" : "large"]).toBeNull();
    vi.advanceTimersByTime(6999);
    expect(seen[size as "large" | "compact"]).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(seen.large ? "large" : seen.compact ? "compact" : null).toBe(after7s);
  });

  it("a compact prompt replaced by another keeps the newer one past the first one's 7 s", () => {
    vi.useFakeTimers();
    let seen: PromptPair = { large: null, compact: null };
    const prompts = new VolumePrompts((pair) => (seen = pair));
    prompts.show({ channelIndex: 0, toVolume: 1.1, deltaPercent: 10 }, []);
    vi.advanceTimersByTime(5000);
    prompts.show({ channelIndex: 0, toVolume: 1.2, deltaPercent: 10 }, []);
    vi.advanceTimersByTime(5000);
    expect(seen.compact).toMatchObject({ channelLabel: "Channel 1", gainPercent: 120 });
    vi.advanceTimersByTime(2000);
    expect(seen.compact).toBeNull();
  });

  it.each([
    [300, 3],
    [0, 0.01],
    [5000, 10],
    [160, 1.6],
  ])("gain %d %% exports with factor %d", (percent, factor) => expect(boostFactor(percent)).toBe(factor));
});

describe("boost and re-transcribe through the bridge", () => {
  const recognition = { id: "p1", status: "succeeded", output: { segments: [{ start: 2, end: 3, text: "objection sustained" }] } };
  const empty = { id: "p2", status: "succeeded", output: { segments: [] } };
  const bridge = (prediction: unknown) =>
    recordingBridge({
      export_channel_with_gain: "/tmp/tavik_ch2_gain_300.mp3",
      get_user_settings: { replicateToken: "r8", hfToken: null },
      get_file_size: 2048,
      copy_file_to_uploads: "/uploads/x.mp3",
      upload_file_to_replicate: "http://files/x.mp3",
      create_replicate_prediction: prediction,
      get_replicate_prediction: prediction,
      append_usage_trace_log: null,
      update_transcript_data: null,
      delete_file: null,
    });
  const words = [w("hello", 0, 1, { channel: 0 }), w("old", 2, 3, { channel: 2 }), w("there", 4, 5, { channel: 0 })];
  const separate = [0, 1, 2, 3].map((i) => entry(i, { path: `/rec/ch${i}.wav` }));
  const single = [0, 1, 2, 3].map((i) => entry(i, { path: "/rec/court.trm" }));

  it.each([
    // a channel's own file is mono: it is read as its channel 0
    { name: "separate channel files", config: separate, allMixPath: "/rec/mix.mp3", filePath: "/rec/ch2.wav", channelIndex: 0 },
    // the TRM holds all four channels: the channel is read at its index
    { name: "one TRM file", config: single, allMixPath: "/rec/court.trm", filePath: "/rec/court.trm", channelIndex: 2 },
  ])("$name: exports $filePath at channel $channelIndex, replaces the channel's words, deletes the file", async ({ config, allMixPath, filePath, channelIndex }) => {
    vi.useFakeTimers();
    const calls = bridge(recognition);
    const saved: EditorWord[][] = [];
    const labels: (string | null)[] = [];
    const pending = boostAndRetranscribeChannel({
      channelIndex: 2,
      gainPercent: 300,
      config,
      allMixPath,
      currentWords: () => words,
      saveWordsNow: async (next) => void saved.push(next),
      setActivityLabel: (label) => labels.push(label),
    });
    await vi.runAllTimersAsync();
    await pending;
    expect(calls.find((c) => c.name === "export_channel_with_gain")?.args).toEqual({ filePath, channelIndex, gain: 3 });
    expect(saved).toHaveLength(1);
    expect(saved[0].map((x) => [x.word, x.channel])).toEqual([["hello", 0], ["objection", 2], ["sustained", 2], ["there", 0]]);
    expect(calls.filter((c) => c.name === "delete_file").map((c) => c.args)).toEqual([{ path: "/tmp/tavik_ch2_gain_300.mp3" }]);
    expect(labels).toEqual(["Re-transcribing channel", null]);
  });

  it("a recognition with no words keeps the channel's words and writes nothing", async () => {
    vi.useFakeTimers();
    const calls = bridge(empty);
    const saveWordsNow = vi.fn(async () => {});
    const pending = boostAndRetranscribeChannel({ channelIndex: 2, gainPercent: 150, config: separate, currentWords: () => words, saveWordsNow, setActivityLabel: () => {} });
    await vi.runAllTimersAsync();
    await pending;
    expect(saveWordsNow).not.toHaveBeenCalled();
    expect(calls.some((c) => c.name === "update_transcript_data")).toBe(false);
    expect(calls.some((c) => c.name === "delete_file")).toBe(true);
  });

  it("a failed export is logged, saves nothing and leaves no file to delete", async () => {
    const calls = recordingBridge({ export_channel_with_gain: () => Promise.reject("ffmpeg failed") });
    const saveWordsNow = vi.fn(async () => {});
    await boostAndRetranscribeChannel({ channelIndex: 1, gainPercent: 150, config: separate, currentWords: () => words, saveWordsNow, setActivityLabel: () => {} });
    expect(console.error).toHaveBeenCalledWith("Boost & re-transcribe failed", "ffmpeg failed");
    expect(saveWordsNow).not.toHaveBeenCalled();
    expect(calls.map((c) => c.name)).toEqual(["export_channel_with_gain"]);
  });

  it("a channel with no audio does nothing", async () => {
    const calls = recordingBridge({});
    await boostAndRetranscribeChannel({ channelIndex: 1, gainPercent: 150, config: [entry(0), entry(1)], currentWords: () => words, saveWordsNow: async () => {}, setActivityLabel: () => {} });
    expect(calls).toEqual([]);
  });
});

describe("auto-balance from the recording analysis", () => {
  const series = [
    { ch: 0, rms: [0.4, 0.5, 0.4] },
    { ch: 1, rms: [0.2, 0.25, 0.2] },
  ];
  const base = { series, multiChannelAudio: true, channelPathCount: 2 };
  it.each([
    // default volumes: the quieter channel is raised to the louder one's peak
    { name: "default volumes", config: [entry(0), entry(1)], stored: [], volumes: [1, 2] },
    // a stored volume of 0.9 is the user's own: nothing changes
    { name: "a stored 0.9", config: [entry(0), entry(1)], stored: [{ index: 1, volume: 0.9 }], volumes: null },
    // the page's own list already moved away from 1
    { name: "a page volume of 1.2", config: [entry(0), entry(1, { volume: 1.2 })], stored: [], volumes: null },
    // one channel configured
    { name: "one channel", config: [entry(0)], stored: [], volumes: null },
  ])("$name", ({ config, stored, volumes }) => {
    const next = autoBalancedConfig({ ...base, config, stored });
    expect(next?.map((c) => c.volume) ?? null).toEqual(volumes);
  });

  it("a mono recording with two channel files and no multichannel audio is not balanced", () => {
    expect(autoBalancedConfig({ series, config: [entry(0), entry(1)], stored: [], multiChannelAudio: false, channelPathCount: 2 })).toBeNull();
  });
});

describe("placeholder labels from suggestions", () => {
  it("only placeholder labels take a different, non-empty suggestion", () => {
    const config = [entry(0), entry(1, { label: "Clerk" }), entry(2, { label: "" }), entry(3)];
    expect(labelsFromSuggestions(config, ["Judge", "Witness", "Counsel", undefined])?.map((c) => c.label)).toEqual(["Judge", "Clerk", "Counsel", "Channel 4"]);
    expect(labelsFromSuggestions(config.slice(1, 2), ["Judge", "Witness"])).toBeNull();
  });
});

describe("smart audio channels", () => {
  const words = [w("a", 9.5, 9.8, { channel: 0 }), w("b", 9.9, 10.2, { channel: 0 }), w("c", 12, 12.5, { channel: 0 })];
  const report = (tracker: ReturnType<typeof createSmartChannelTracker>, now: number, extra = {}) =>
    tracker.report({ levels: [0, 0, 0.3, 0], enabled: [2], on: true, playing: true, time: 10, now, words, ...extra });

  it("a soloed loudest channel takes the words around the playhead at the 35th report, and not again within 4 s", () => {
    const tracker = createSmartChannelTracker();
    for (let i = 1; i <= 34; i++) expect(report(tracker, i * 50)).toBeNull();
    const moved = report(tracker, 35 * 50);
    expect(moved?.map((x) => x.channel)).toEqual([2, 2, 0]);
    for (let i = 36; i <= 75; i++) expect(report(tracker, i * 50)).toBeNull();
    // 4 s after the reassignment the built-up evidence moves the words again
    expect(report(tracker, 35 * 50 + 4000)).not.toBeNull();
  });

  it.each([
    { name: "preference off", extra: { on: false } },
    { name: "paused", extra: { playing: false } },
    { name: "two channels enabled", extra: { enabled: [1, 2] } },
    { name: "too quiet", extra: { levels: [0, 0, 0.02, 0] } },
  ])("$name resets the evidence", ({ extra }) => {
    const tracker = createSmartChannelTracker();
    for (let i = 1; i <= 30; i++) report(tracker, i * 50);
    expect(report(tracker, 31 * 50, extra)).toBeNull();
    for (let i = 32; i <= 40; i++) expect(report(tracker, i * 50)).toBeNull();
  });
});

describe("channel links", () => {
  it("two channels with channel 1 off and every word on it: channel 1 is enabled again", () => {
    const config = [entry(0), entry(1, { enabled: false })];
    const words = [w("a", 0, 1, { channel: 1 }), w("b", 1, 2, { channel: 1 })];
    expect(enabledChannelsHideAllWords(words, enabledChannelSetOf(config), 2)).toBe(true);
    expect(repairChannelEnablement(config, words)?.map((c) => c.enabled)).toEqual([true, true]);
  });

  it.each([
    // a word without a channel is always visible
    { words: [w("a", 0, 1)], enabled: [false, true], hides: false, repaired: null },
    // no word carries a channel on the enabled list and words sit on a channel missing from the list: all on
    { words: [w("a", 0, 1, { channel: 5 })], enabled: [true, false], hides: true, repaired: [true, true] },
    // every channel on: nothing hidden
    { words: [w("a", 0, 1, { channel: 1 })], enabled: [true, true], hides: false, repaired: null },
  ])("words $words.0.channel with $enabled", ({ words, enabled, hides, repaired }) => {
    const config = enabled.map((on, i) => entry(i, { enabled: on }));
    expect(enabledChannelsHideAllWords(words, enabledChannelSetOf(config), config.length)).toBe(hides);
    if (hides) expect(repairChannelEnablement(config, words)?.map((c) => c.enabled) ?? null).toEqual(repaired);
  });

  const series = (peak2: number) => [
    { ch: 0, rms: [0.1, 1] },
    { ch: 1, rms: [0.5] },
    { ch: 2, rms: [0, peak2] },
  ];
  const words = [w("a", 0, 1, { channel: 0 }), w("b", 1, 2, { channel: 1 })];
  it.each([
    // channel index 2 excluded, no word, 0.95 of the loudest peak: reported, the banner names channel 3
    { peak: 0.95, active: [], dominant: 2 },
    // 0.85 of the peak is not enough alone …
    { peak: 0.85, active: [], dominant: null },
    // … but it is when the assignment listed the channel as active
    { peak: 0.85, active: [2], dominant: 2 },
  ])("excluded channel at $peak of the peak, active $active", ({ peak, active, dominant }) => {
    const mismatch = detectExcludedChannelMismatch(words, series(peak), { bleedChannelsExcluded: [2], activeChannels: active });
    expect(mismatch?.dominantExcludedChannel ?? null).toBe(dominant);
    if (mismatch) expect(channelLinkBannerText(false, mismatch)).toBe("Channel 3 has audio but no linked words — import may have mis-assigned channels. Repair channel links to re-assign words from volume data.");
  });

  it.each([
    { name: "no series", series: null, metadata: { bleedChannelsExcluded: [2] } },
    { name: "no metadata", series: series(1), metadata: null },
    { name: "no excluded number", series: series(1), metadata: { bleedChannelsExcluded: ["2"] } },
    { name: "the excluded channel has words", series: series(1), metadata: { bleedChannelsExcluded: [1] } },
  ])("no mismatch with $name", ({ series: s, metadata }) => {
    expect(detectExcludedChannelMismatch(words, s, metadata)).toBeNull();
  });

  it.each([
    // two channels, the second off and every word on it: the banner shows the filter text
    { name: "hidden words", config: [entry(0), entry(1, { enabled: false })], dismissed: false, shows: true },
    // the same with one configured channel never shows
    { name: "one entry", config: [entry(1, { enabled: false })], dismissed: false, shows: false },
    // dismissed for the session
    { name: "dismissed", config: [entry(0), entry(1, { enabled: false })], dismissed: true, shows: false },
  ])("banner with $name", ({ config, dismissed, shows }) => {
    const state = channelLinkBannerState({ dismissed, words: [w("a", 0, 1, { channel: 1 })], config, series: null, assignment: null });
    expect(state !== null).toBe(shows);
    if (state) expect(channelLinkBannerText(state.channelFilterHidesAll, state.mismatch)).toMatch(/^No transcript text is linked to the channel\(s\) you have enabled\./);
  });

  it("the repair without a loudness series runs nothing, saves nothing and says why", async () => {
    const calls = recordingBridge({});
    const saveWordsNow = vi.fn(async () => true);
    await expect(repairChannelLinks({ transcriptId: "t1", words, channelVolumeSeries: null, sourcePaths: [], saveWordsNow })).rejects.toThrow(NO_LOUDNESS_DATA);
    expect(saveWordsNow).not.toHaveBeenCalled();
    expect(calls).toEqual([]);
  });

  it("the repair re-runs the assignment over the series and saves the reassigned words", async () => {
    recordingBridge({});
    const saved: EditorWord[][] = [];
    const loud = [
      { ch: 0, rms: [0.9, 0.01] },
      { ch: 1, rms: [0.01, 0.5] },
    ];
    const onZero = [w("a", 0.2, 0.6, { channel: 0 }), w("b", 1.2, 1.6, { channel: 0 })];
    const input = { transcriptId: "t1", words: onZero, channelVolumeSeries: loud, totalDurationSec: 2, sourcePaths: ["/rec/a.TRM"] };
    await repairChannelLinks({ ...input, saveWordsNow: async (x) => (saved.push(x), true) });
    expect(saved[0].map((x) => x.channel)).toEqual([0, 1]);
    // a refused save is no repair
    await expect(repairChannelLinks({ ...input, saveWordsNow: async () => false })).rejects.toThrow(REPAIR_NOT_SAVED);
  });
});
