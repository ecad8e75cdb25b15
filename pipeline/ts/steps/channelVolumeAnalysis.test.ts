import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../../ui/client";
import { createStepInput, TAVIK_EMIT_METADATA_KEY } from "../model/records";
import { AudioActivityScannerStep } from "./audioActivityScanner";
import { ChannelVolumeAnalysisStep, shouldUseChunkStitchRms } from "./channelVolumeAnalysis";

type Fields = Record<string, unknown>;
type Call = { name: string; args: Fields };
let calls: Call[];
let errors: string[];

/** A core answering each command from `replies` (a function gets the arguments). */
function core(replies: Record<string, unknown>) {
  setInvokeBridge(async (name, args) => {
    calls.push({ name, args });
    if (!(name in replies)) throw `Command ${name} not found`;
    const reply = replies[name];
    return typeof reply === "function" ? reply(args) : reply;
  });
}

beforeEach(() => {
  calls = [];
  errors = [];
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation((...args: unknown[]) => void errors.push(args.map(String).join(" ")));
});
afterEach(() => {
  setInvokeBridge();
  vi.restoreAllMocks();
});

const split = { allMixPath: "/m.mp3", channelPaths: ["/c0.mp3", "/c1.mp3"], probe: null };
const stitched = { channelChunkPaths: [["/c0_000.mp3"], ["", "/c1_001.mp3"]], totalDurationSec: 20, splitStrategy: "join-then-split" };
const run = (data: unknown, metadata?: Fields, executionId = "t1") => new ChannelVolumeAnalysisStep().run(createStepInput(data, { stepId: "channel-volume-analysis", executionId, metadata }));
const written = (name: string) => calls.filter((c) => c.name === name).map((c) => JSON.parse(c.args[Object.keys(c.args).find((k) => k !== "id") as string] as string));

describe("channel volume analysis", () => {
  it.each([
    { metadata: stitched, stitch: true },
    { metadata: { ...stitched, totalDurationSec: 0 }, stitch: false },
    { metadata: { channelChunkPaths: [[""], []], totalDurationSec: 20 }, stitch: false },
    { metadata: {}, stitch: false },
  ])("chunk-stitch mode: $stitch for $metadata", ({ metadata, stitch }) => {
    expect(shouldUseChunkStitchRms(metadata)).toBe(stitch);
  });

  it("no channel paths: success with empty data, nothing asked or written", async () => {
    core({});
    const out = await run({ allMixPath: "/m.mp3", channelPaths: [], probe: null });
    expect(out).toMatchObject({ success: true, metadata: { channelVolumeData: [], overtalkRegions: [] } });
    expect(calls).toEqual([]);
  });

  it("full-file mode measures each channel in turn in quarter-second bins, learning an unknown length from the first, then stores curves and regions", async () => {
    let inFlight = 0;
    core({
      compute_channel_rms_bins: async (args: Fields) => {
        inFlight++;
        expect(inFlight).toBe(1);
        await new Promise((resolve) => setTimeout(resolve, 5));
        inFlight--;
        return args.filePath === "/c0.mp3" ? { bins: 4, duration: 8, rms: [0.4, 0.2, "x", 0] } : { bins: 4, duration: 8, rms: [0.1, 0.1, 0, 0] };
      },
      update_transcript_channel_volume_data: null,
      update_transcript_overtalk_regions: null,
    });
    const out = await run(split, { splitStrategy: "per-file-split" });
    expect(out.data).toBe(split);
    expect(calls.map((c) => c.name)).toEqual(["compute_channel_rms_bins", "compute_channel_rms_bins", "compute_channel_rms_bins", "update_transcript_channel_volume_data", "update_transcript_overtalk_regions"]);
    // 8 s asks for 32 bins, raised to the core's least, 50
    expect(calls.slice(0, 3).map((c) => c.args)).toEqual([
      { filePath: "/c0.mp3", maxBins: 200 },
      { filePath: "/c0.mp3", maxBins: 50 },
      { filePath: "/c1.mp3", maxBins: 50 },
    ]);
    const curves = [
      { ch: 0, rms: [0.4, 0.2, 0, 0] },
      { ch: 1, rms: [0.1, 0.1, 0, 0] },
    ];
    expect(written("update_transcript_channel_volume_data")).toEqual([curves]);
    expect(written("update_transcript_overtalk_regions")).toEqual([[{ start: 0, end: 4, channels: [0, 1] }]]);
    expect(out.metadata).toEqual({
      channelVolumeData: curves,
      overtalkRegions: [{ start: 0, end: 4, channels: [0, 1] }],
      channelCount: 2,
      activeChannelCount: 2,
      activeChannels: [0, 1],
      durationSec: 8,
      suggestedChannelGains: { 0: 1, 1: 2 },
      rmsMode: "full_file",
      splitStrategy: "per-file-split",
      channelChunkPathCounts: [],
    });
  });

  it.each([
    { durationSec: 300, bins: 1200, probe: null },
    { durationSec: 3600, bins: 14400, probe: null },
    { durationSec: 10800, bins: 43200, probe: null },
    // the probed length of the split where no manifest gives one
    { durationSec: 0, bins: 7200, probe: { format: { duration: "1800.0" } } },
  ])("a $durationSec s recording is asked for $bins bins", async ({ durationSec, bins, probe }) => {
    core({ compute_channel_rms_bins: { bins, duration: 1, rms: [0.1] }, compute_all_stitched_channel_rms_bins: { persisted: false, channelCount: 2, durationSec, channels: [{ rms: [0.1] }, { rms: [0.2] }] }, update_transcript_channel_volume_data: null, update_transcript_overtalk_regions: null });
    await run({ ...split, probe }, { ...stitched, totalDurationSec: durationSec });
    expect(calls[0].args.maxBins).toBe(bins);
  });

  it("a stitched reply with stored curves is re-read from the full row and not written again", async () => {
    const stored = [
      { ch: 0, rms: [0.3, 0.3] },
      { ch: 1, rms: [0.3, 0] },
    ];
    core({
      compute_all_stitched_channel_rms_bins: { persisted: true, channelCount: 2, durationSec: 10 },
      get_transcript: { id: "t1", channelVolumeData: JSON.stringify(stored) },
      update_transcript_overtalk_regions: null,
    });
    const out = await run(split, stitched);
    expect(calls.map((c) => c.name)).toEqual(["compute_all_stitched_channel_rms_bins", "get_transcript", "update_transcript_overtalk_regions"]);
    expect(calls[0].args).toEqual({ channelChunkPaths: stitched.channelChunkPaths, channelFallbackPaths: split.channelPaths, maxBins: 80, totalDurationSec: 20, transcriptId: "t1" });
    expect(written("update_transcript_overtalk_regions")).toEqual([[{ start: 0, end: 5, channels: [0, 1] }]]);
    expect(out.metadata).toMatchObject({ channelVolumeData: stored, rmsMode: "chunk_stitch", durationSec: 10, channelChunkPathCounts: [1, 1], splitStrategy: "join-then-split" });
  });

  it("a court recording's curves are read from its own files, in playing order, not from the split's cleaned channels", async () => {
    const stored = [
      { ch: 0, rms: [0.5, 0] },
      { ch: 1, rms: [0, 0.2] },
    ];
    core({
      compute_recording_channel_levels: { persisted: true, channelCount: 2, durationSec: 20 },
      get_transcript: { id: "t1", channelVolumeData: JSON.stringify(stored) },
      update_transcript_overtalk_regions: null,
    });
    const trmSegmentManifest = [
      { path: "/rec/a_0915.trm", basename: "a_0915.trm", globalStartSec: 0, durationSec: 12 },
      { path: "/rec/a_0930.trm", basename: "a_0930.trm", globalStartSec: 12, durationSec: 8 },
    ];
    const out = await run(split, { ...stitched, trmSegmentManifest });
    expect(calls.map((c) => c.name)).toEqual(["compute_recording_channel_levels", "get_transcript", "update_transcript_overtalk_regions"]);
    expect(calls[0].args).toEqual({ recordingPaths: ["/rec/a_0915.trm", "/rec/a_0930.trm"], maxBins: 80, totalDurationSec: 20, transcriptId: "t1" });
    expect(out.metadata).toMatchObject({ channelVolumeData: stored, rmsMode: "recording", durationSec: 20, activeChannels: [0, 1] });
  });

  it.each([
    // stored over an empty list: the reply's own channels, absent here
    { name: "stored but empty", reply: { persisted: true, channelCount: 2, durationSec: 10 }, row: { channelVolumeData: "[]" } },
    { name: "curves without bins", reply: { persisted: false, channelCount: 2, durationSec: 10, channels: [{ rms: [] }, { rms: [] }] }, row: {} },
  ])("$name: fails with all RMS series empty", async ({ reply, row }) => {
    core({ compute_all_stitched_channel_rms_bins: reply, get_transcript: row });
    const out = await run(split, stitched);
    expect(out.success).toBe(false);
    expect(out.error).toBe("[channel-volume-analysis] channel paths present but all RMS series are empty");
    expect(out.metadata).toEqual({ channelVolumeData: [], overtalkRegions: [], rmsMode: "chunk_stitch", splitStrategy: "join-then-split", channelChunkPathCounts: [1, 1], channelCount: 0 });
    expect(calls.some((c) => c.name.startsWith("update_"))).toBe(false);
  });

  it("a stitched reply with curves is stored; a rejected write fails the step", async () => {
    core({
      compute_all_stitched_channel_rms_bins: { persisted: false, channelCount: 1, durationSec: 0, channels: [{ bins: 2, duration: 6, rms: [0.2, 0.1] }] },
      update_transcript_channel_volume_data: () => {
        throw "disk full";
      },
    });
    const out = await run(split, stitched);
    expect(out).toMatchObject({ success: false, error: "disk full", metadata: { channelVolumeData: [], overtalkRegions: [], error: "disk full" } });
    expect(errors.some((line) => line.startsWith("[channel-volume-analysis] FAILED: disk full"))).toBe(true);
  });

  it("without a transcript id nothing is stored", async () => {
    core({ compute_channel_rms_bins: { bins: 1, duration: 3, rms: [0.2] } });
    const out = await run({ ...split, probe: { format: { duration: 3 } } }, {}, "");
    expect(out.success).toBe(true);
    expect(calls.map((c) => c.name)).toEqual(["compute_channel_rms_bins", "compute_channel_rms_bins"]);
  });
});

describe("audio activity scanner", () => {
  const location = { filePath: "/m.mp3", fileName: "m.mp3", fileSize: 0, format: "mp3", createdAt: new Date() };
  const scan = (metadata: Fields) => new AudioActivityScannerStep().run(createStepInput(location, { stepId: "audio-activity-scanner", executionId: "t1", metadata }));

  it("a golden run skips the scan: 600 s without a manifest duration, and emits the analysis", async () => {
    core({});
    const emitted: unknown[] = [];
    const out = await scan({ goldenRunId: "g", [TAVIK_EMIT_METADATA_KEY]: (event: unknown) => emitted.push(event) });
    expect(calls).toEqual([]);
    expect(out.data).toMatchObject({ scanMethod: "golden_skip", firstSpeechStart: 0, activityIntervals: [], silencePeriods: [] });
    expect(out.metadata).toEqual({ duration: 0, scanDuration: 600, goldenRun: true, inputFile: "m.mp3", scanMethod: "golden_skip" });
    expect(emitted).toEqual([{ kind: "transcript.activityAnalysis", value: out.data }]);
  });

  it("the core's scan in the recipe's form; its duration, else the manifest's", async () => {
    core({ scan_speech_activity: { speech_segments: [{ start: 1, end: 2 }], silence_periods: [{ start: 0, end: 1 }], first_speech_start: 1, duration_sec: 0, method: "earshot" } });
    const out = await scan({ totalDurationSec: 30 });
    expect(calls[0]).toEqual({ name: "scan_speech_activity", args: { filePath: "/m.mp3", channelIndex: null } });
    expect(Object.keys(out.data as Fields)).toEqual(["firstSpeechStart", "recordingStartTime", "activityIntervals", "silencePeriods", "scanMethod"]);
    expect(out.data).toMatchObject({ firstSpeechStart: 1, activityIntervals: [{ start: 1, end: 2, avgLevel: 0.7 }], scanMethod: "earshot" });
    expect(out.metadata).toMatchObject({ duration: 30, scanDuration: 30, goldenRun: false });
  });

  it("a rejected scan fails the step with empty data", async () => {
    core({ scan_speech_activity: () => Promise.reject("no ffmpeg") });
    const out = await scan({});
    expect(out).toMatchObject({ success: false, error: "no ffmpeg", data: { firstSpeechStart: 0, activityIntervals: [], silencePeriods: [] } });
  });
});
