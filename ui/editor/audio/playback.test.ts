import { afterEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../client";
import { parseActivityAnalysisFromTranscript } from "../../common/activityAnalysis";
import { computeSilenceIntervalsFromVad, mergeSilenceIntervalSources } from "../../common/silenceIntervals";
import { recordingBridge } from "../../testing/recordingBridge";
import { type AudioSyncStable, AudioSyncStore } from "./audioSync";
import { buildAudioChunkIndex } from "./chunkIndex";
import { findMatches, wrapMatchIndex } from "./findMatches";
import { getPlayableAudioUrl, isStaleTempMixChunkPath, playsFromMixChunks } from "./playableAudioUrl";
import { computeSilenceIntervalsFromWords, findSilenceIntervalAt } from "./silence";
import { chunkOffsetAt, loopSelectionStep, resumeTime, skipSilenceStep, waveformView } from "./transportRules";

afterEach(() => {
  setInvokeBridge();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const strategies = { filePathToUrl: async (p: string) => `http://127.0.0.1:17620/files?path=${p}`, filePathToBlobUrl: async () => "" };
const quiet = () => {
  vi.spyOn(console, "info").mockImplementation(() => {});
  return vi.spyOn(console, "warn").mockImplementation(() => {});
};

describe("resolving the playable URL", () => {
  const files = (v: object) => JSON.stringify(v);
  const cases: { why: string; row: Record<string, unknown>; options?: object; want: string | null; warns?: string }[] = [
    {
      why: "a TRM plays its first MP3 channel file",
      row: { id: "t", fileUrl: "/r/a.TRM", channelFiles: files({ channelPaths: ["/r/a_ch1.trm", "/r/a_ch1.mp3"] }) },
      want: "/r/a_ch1.mp3",
    },
    {
      why: "a TRM without decodable channel files is kept, with its warning",
      row: { id: "t", fileUrl: "/r/a.trm", channelFiles: files({ channelPaths: ["/r/x.trm"] }) },
      want: "/r/a.trm",
      warns: "[tavik:fe] getPlayableAudioUrl main: TRM but no mp3/wav/m4a channelPaths yet — HTML audio may fail until split completes",
    },
    {
      why: "a stale temporary mix chunk is ignored for the main recording",
      row: { id: "t", fileUrl: "/r/a.mp3", channelFiles: files({ allMixPath: "/r/mix.mp3", channelPaths: [] }) },
      options: { preferredPath: "/tmp/tavik_chunks_1/mix_0.mp3" },
      want: "/r/mix.mp3",
      warns: "[tavik:fe] getPlayableAudioUrl main: ignoring stale temp mix-chunk path; use allMixPath / fileUrl",
    },
    {
      why: "but used as given for a channel",
      row: { id: "t", fileUrl: "/r/a.mp3" },
      options: { preferredPath: "/tmp/tavik_chunks_1/ch_0.mp3", channelIndex: 0 },
      want: "/tmp/tavik_chunks_1/ch_0.mp3",
    },
    { why: "a channel's own path", row: { id: "t", channelFiles: files({ channelPaths: ["/c0.wav", "/c1.wav"] }) }, options: { channelIndex: 1 }, want: "/c1.wav" },
    { why: "file:// is removed", row: { id: "t", fileUrl: "file:///r/a.mp3 " }, want: "/r/a.mp3" },
    { why: "no path", row: { id: "t" }, want: null, warns: "[tavik:fe] getPlayableAudioUrl main no path" },
  ];
  it.each(cases)("$why", async ({ row, options, want, warns }) => {
    const warn = quiet();
    const url = await getPlayableAudioUrl(row as never, options, strategies);
    expect(url && decodeURIComponent(url.replace("http://127.0.0.1:17620/files?path=", ""))).toBe(want);
    if (warns) expect(warn).toHaveBeenCalledWith(warns);
  });

  it("a deferred package never asks for the package's audio; a bound one falls back, logged, when it is not available", async () => {
    const warn = quiet();
    const calls = recordingBridge({});
    const row = { id: "t", fileUrl: "/r/a.mp3", tavikDocumentPath: "/r/a.tavik" };
    expect(await getPlayableAudioUrl(row, { deferTavikPackage: true }, strategies)).toContain("a.mp3");
    expect(calls).toEqual([]);
    expect(await getPlayableAudioUrl(row, {}, strategies)).toContain("a.mp3");
    expect(calls.map((c) => c.name)).toEqual(["ensure_tavik_package_playback"]);
    expect(warn).toHaveBeenCalledWith("[tavik:fe] ensureTavikPackagePlayback failed — falling back to library paths");
  });

  it("a package's reply replaces the paths", async () => {
    quiet();
    recordingBridge({ ensure_tavik_package_playback: { primaryPath: "/p/x.m4a", allMixPath: null, channelPaths: [], channelFilesJson: '{"playbackSource":"tavik-package"}' } });
    expect(await getPlayableAudioUrl({ id: "t", fileUrl: "/r/a.mp3", channelFiles: '{"tavikPackagePath":"/p/x.tavik"}' }, {}, strategies)).toContain("x.m4a");
  });

  it.each([
    ["/tmp/tavik_chunks_a/m.mp3", true],
    ["/home/u/tmp/tavik_chunks_a/m.mp3", true],
    ["/var/folders/xy/tavik_chunks_a/m.mp3", true],
    ["C:\\Users\\u\\AppData\\Local\\Temp\\tavik_chunks_a\\m.mp3", true],
    ["/home/u/lib/tavik_chunks_a/m.mp3", false],
    ["/tmp/other/m.mp3", false],
  ])("stale temporary chunk %s: %s", (path, want) => expect(isStaleTempMixChunkPath(path)).toBe(want));

  it("the mix plays chunk by chunk only from chunks that are still there: a stale temporary first chunk leaves the whole mix to play", () => {
    const chunk = (filePath: string) => ({ filePath });
    expect([[], [chunk("/home/u/.local/share/Kestrin/t/chunks/m0.mp3")], [chunk("/tmp/tavik_chunks_a/m0.mp3")]].map(playsFromMixChunks)).toEqual([false, true, false]);
  });
});

describe("silence intervals", () => {
  const w = (word: string, start: number, end: number) => ({ word, start, end });
  it("from word gaps and [silence] words, merged with speech-scan periods; the lookup by binary search", () => {
    const fromWords = computeSilenceIntervalsFromWords([w("a", 12, 13), w("[silence]", 13, 30), w("b", 30, 31), w("c", 35, 36), w("d", 50, 51)]);
    expect(fromWords.map((i) => [i.start, i.end])).toEqual([[0, 12], [13, 30], [36, 50]]);
    const fromVad = computeSilenceIntervalsFromVad([{ start: 45, end: 70 }, { start: 80, end: 85 }, { start: "x", end: 9 }]);
    expect(fromVad.map((i) => [i.start, i.end, i.durationSec])).toEqual([[45, 70, 25]]);
    const merged = mergeSilenceIntervalSources(fromWords, fromVad);
    expect(merged.map((i) => [i.start, i.end])).toEqual([[0, 12], [13, 30], [36, 70]]);
    expect([5, 12, 30, 69.9, 70].map((t) => findSilenceIntervalAt(t, merged)?.start ?? null)).toEqual([0, null, null, 36, null]);
  });

  it("from the row's activity analysis", () => {
    const row = { activity_analysis: JSON.stringify({ silencePeriods: [{ start: 5, end: 20 }], scanMethod: "earshot" }) };
    expect(parseActivityAnalysisFromTranscript(row)).toMatchObject({ silencePeriods: [{ start: 5, end: 20 }], speechSegments: [], scanMethod: "earshot" });
    expect(parseActivityAnalysisFromTranscript({ activityAnalysis: "{" })).toBeNull();
  });
});

describe("transport rules as step functions of the time", () => {
  const intervals = mergeSilenceIntervalSources([{ start: 5, end: 20 }], [{ start: 100, end: 200 }]);

  it("skip silences: 7.5x inside a short interval, one jump per long one, the chosen rate outside", () => {
    const memory = { jumpedStart: null };
    const steps = [4, 6, 19.9, 20, 95, 100, 100.1, 150, 200].map((t) => skipSilenceStep(t, intervals, 1.25, memory));
    expect(steps).toEqual([
      { kind: "rate", rate: 1.25 },
      { kind: "rate", rate: 7.5 },
      { kind: "rate", rate: 7.5 },
      { kind: "rate", rate: 1.25 },
      { kind: "rate", rate: 1.25 },
      { kind: "jump", to: 200 },
      { kind: "none" },
      { kind: "none" },
      { kind: "rate", rate: 1.25 },
    ]);
  });

  it("loop selection: back to the start at end − 0.03 s, once per pass", () => {
    const memory = { loopedStart: null };
    const sel = { start: 10, end: 12 };
    expect([11, 11.97, 11.98, 10, 11.97].map((t) => loopSelectionStep(t, sel, memory))).toEqual([null, 10, null, null, 10]);
    expect(loopSelectionStep(1, { start: 1, end: 1.04 }, { loopedStart: null })).toBeNull();
  });

  it("chunked: a click at 12 s on the waveform with offset 600 seeks to 612 s; the offset follows the chunk", () => {
    const view = waveformView({ time: 605, effectiveDurationSec: 1800, layersDurationSec: 600, selection: null, chunked: true, offset: 600 });
    expect([view.time, view.toGlobal(12)]).toEqual([5, 612]);
    const chunks = [0, 1, 2].map((i) => ({ channelIndex: -1, chunkIndex: i, filePath: `/m${i}`, globalStartSec: 600 * i, globalEndSec: 600 * (i + 1), durationSec: 600 }));
    expect([0, 612, 1300, 5000].map((t) => chunkOffsetAt(t, chunks))).toEqual([0, 600, 1200, 1200]);
  });

  it("peaks covering only the start of a longer recording: the waveform runs to their end", () => {
    const view = waveformView({ time: 90, effectiveDurationSec: 100, layersDurationSec: 50, selection: { start: 40, end: 80 }, chunked: false, offset: 0 });
    expect([view.time, view.window, view.selection]).toEqual([50, { start: 0, duration: 50 }, { start: 40, end: 50 }]);
    expect(waveformView({ time: 90, effectiveDurationSec: 100, layersDurationSec: 99, selection: null, chunked: false, offset: 0 }).window).toEqual({ start: 0, duration: 100 });
  });

  it("the resume rule: the page's answer, else 0.35 s before the last edit, else the word prelude", () => {
    expect(resumeTime({ pageRule: () => 3, lastEditTime: 9, prelude: () => 1 })).toEqual({ time: 3, clearsLastEdit: false });
    expect(resumeTime({ pageRule: () => null, lastEditTime: 9, prelude: () => 1 })).toEqual({ time: 8.65, clearsLastEdit: true });
    expect(resumeTime({ lastEditTime: null, prelude: () => 12.2 })).toEqual({ time: 12.2, clearsLastEdit: false });
  });

  it("the chunk index: 125 s lies in the third 60 s chunk, 5 s into it", () => {
    const rows = [2, 0, 1].map((i) => ({ channelIndex: 0, chunkIndex: i, filePath: `/c${i}`, globalStartSec: 60 * i, globalEndSec: 60 * (i + 1), durationSec: 60 }));
    const index = buildAudioChunkIndex(rows);
    const at = index.getChunkAt(125, 0)!;
    expect([at.chunk.chunkIndex, at.localTime, at.index, index.totalDurationSec]).toEqual([2, 5, 2, 180]);
    expect(index.getChunkAt(999, 0)!.localTime).toBe(60);
    expect(index.getMixChunkAt(5)).toBeNull();
    expect(index.getNextChunk(0, 1)?.filePath).toBe("/c2");
  });
});

describe("the audio sync store", () => {
  it("a small seek keeps the jump origin, a large one sets it, the return swaps it", () => {
    const s = new AudioSyncStore();
    s.getStable().seek(10, "test");
    const origin = s.getStable().jumpOriginTime;
    s.getStable().seek(10.3, "test");
    expect(s.getStable().jumpOriginTime).toBe(origin);
    s.getStable().seek(40, "test");
    expect(s.getStable().jumpOriginTime).toBe(10.3);
    s.getStable().returnToJumpOrigin();
    expect([s.getTime(), s.getStable().jumpOriginTime, s.getStable().lastSeekMeta.origin]).toEqual([10.3, 40, "jump-origin-return"]);
    expect(s.getStable().zevuzoreduZcrollPulse?.scrollSource).toBe("simple-proofreader-control-bar");
  });

  it("zoom: a 5 s recording gives {0, 5}; {4, 1} on it gives {3, 2}", () => {
    const s = new AudioSyncStore();
    expect(s.getStable().waveformZoom).toEqual({ startSec: 0, durationSec: 22 });
    s.getStable().registerDuration(5);
    expect(s.getStable().waveformZoom).toEqual({ startSec: 0, durationSec: 5 });
    s.getStable().setWaveformZoom({ startSec: 4, durationSec: 1 }, "test");
    expect(s.getStable().waveformZoom).toEqual({ startSec: 3, durationSec: 2 });
    // the same duration again leaves the stable part as it is (a re-registering effect would loop)
    const before = s.getStable();
    s.getStable().registerDuration(5);
    expect(s.getStable()).toBe(before);
  });

  it("a click at 12.4 s: play starts at 12.2 s; once playback passes 12.401 s the anchor is gone", () => {
    const s = new AudioSyncStore();
    s.getStable().recordWordClick({ word: "x", start: 12.4, end: 12.8, blockIndex: 0, tokenIndexInBlock: 0 });
    expect(s.getStable().consumePlaybackPreludeSeek()).toBeCloseTo(12.2);
    s.getStable().setTimeExternal(12.4, "controlbar");
    expect(s.getStable().consumePlaybackPreludeSeek()).toBeCloseTo(12.2);
    s.getStable().setTimeExternal(12.45, "controlbar");
    expect([s.getStable().consumePlaybackPreludeSeek(), s.getStable().pinnedWordClick]).toEqual([null, null]);
  });

  // a word clicked at 12.4 s (playhead there), then one move: whether the word stays clicked
  it.each([
    ["the play button's lead-in seek to 12.2 s keeps it", (s: AudioSyncStable) => s.seek(12.2, "controlbar-resume"), true, 12.4],
    ["a waveform seek to 40 s lets go of it and of its anchor", (s: AudioSyncStable) => s.seek(40, "controlbar"), false, null],
    ["J's seek 5 s back lets go of it", (s: AudioSyncStable) => s.seek(7.4, "keyboard"), false, null],
    ["a word step keeps the step's own anchor", (s: AudioSyncStable) => (s.setPlaybackAnchor(13, "hotkeys-word-step"), s.seek(12.8, "hotkeys")), false, 13],
    ["Escape lets go of it", (s: AudioSyncStable) => s.releasePinnedWord(), false, null],
    ["a return to the jump origin lets go of it", (s: AudioSyncStable) => s.returnToJumpOrigin(), false, null],
  ])("%s", (_why, move, stays, anchor) => {
    const store = new AudioSyncStore();
    store.getStable().seek(2, "test");
    store.getStable().seek(12.4, "word-click");
    store.getStable().recordWordClick({ word: "x", start: 12.4, end: 12.8, blockIndex: 0, tokenIndexInBlock: 0 });
    move(store.getStable());
    expect([store.getStable().pinnedWordClick !== null, store.getStable().playbackAnchorSec]).toEqual([stays, anchor]);
  });

  it("frame reports are throttled to one per 50 ms, but the holder always has the newest time", () => {
    vi.useFakeTimers();
    const s = new AudioSyncStore();
    s.getStable().setTimeExternal(1, "controlbar-rAF");
    vi.advanceTimersByTime(20);
    s.getStable().setTimeExternal(1.02, "controlbar-rAF");
    expect([s.getTime(), s.playheadTimeRef.current]).toEqual([1, 1.02]);
    vi.advanceTimersByTime(40);
    s.getStable().setTimeExternal(1.06, "controlbar-rAF");
    expect(s.getTime()).toBe(1.06);
  });

  it("time reports do not wake stable readers; two pulses in one millisecond both count", () => {
    vi.useFakeTimers();
    const s = new AudioSyncStore();
    let stableWakes = 0;
    s.subscribeStable(() => (stableWakes += 1));
    for (let i = 1; i < 20; i++) s.getStable().setTimeExternal(i, "controlbar");
    expect(stableWakes).toBe(0);
    s.getStable().requestZevuzoreduZcrollToTime(1, "find-bar");
    const first = s.getStable().zevuzoreduZcrollPulse!.id;
    s.getStable().requestZevuzoreduZcrollToTime(2, "find-bar");
    expect(s.getStable().zevuzoreduZcrollPulse!.id).toBe(first + 1);
  });
});

describe("find in transcript", () => {
  const words = ["The", "theory", "courtroom", "is", "the", "court"].map((word, i) => ({ word, start: i }));
  it("one letter finds nothing; 'the  court' finds theory courtroom; wrap-around for previous", () => {
    expect(findMatches(words, "t")).toEqual([]);
    expect(findMatches(words, "the  court")).toEqual([{ wordIndex: 1, start: 1 }, { wordIndex: 4, start: 4 }]);
    expect(findMatches(words, " THE ").map((m) => m.wordIndex)).toEqual([0, 1, 4]);
    expect(wrapMatchIndex(0 - 1, 3)).toBe(2);
  });
});
