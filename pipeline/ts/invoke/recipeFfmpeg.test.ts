import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../../ui/client";
import { invokeComputeAllStitchedChannelRmsBins, invokeRecipeFfmpeg, setRecipeFfmpegGoldenDirect } from "./recipeFfmpeg";

type Call = { name: string; args: Record<string, unknown> };
let calls: Call[];
let warnings: string[];
let listeners: Map<string, Set<(payload: unknown) => void>>;

/** A core answering from `reply` (a thrown value rejects), and a shell that delivers events. */
function fakeCore(reply: (name: string, args: Record<string, unknown>) => unknown) {
  const answer = async (name: string, args: Record<string, unknown>) => {
    calls.push({ name, args });
    return reply(name, args);
  };
  setInvokeBridge(answer);
  globalThis.__tavikBridge = {
    invoke: answer,
    listen: (event, handler) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set.add(handler));
      return () => void set.delete(handler);
    },
  };
}
const emit = (event: string, payload: unknown) => listeners.get(event)?.forEach((handler) => handler(payload));

beforeEach(() => {
  calls = [];
  warnings = [];
  listeners = new Map();
  vi.spyOn(console, "warn").mockImplementation((...args: unknown[]) => void warnings.push(String(args[0])));
  vi.spyOn(console, "info").mockImplementation(() => {});
});
afterEach(() => {
  setInvokeBridge();
  globalThis.__tavikBridge = undefined;
  setRecipeFfmpegGoldenDirect(false);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const FALLBACK = "[tavik:recipe-ffmpeg] segment_audio_file_via_job failed — direct segment_audio_file fallback";

describe("job route", () => {
  const done: { why: string; status: unknown; payload?: unknown; result: unknown }[] = [
    { why: "a status text in another case", status: "Done", payload: { files: ["a"] }, result: { files: ["a"] } },
    { why: "a status record with Done", status: { Done: null }, payload: { files: ["b"] }, result: { files: ["b"] } },
    { why: "no payload", status: "done", payload: null, result: {} },
  ];
  it.each(done)("done: $why", async ({ status, payload, result }) => {
    fakeCore((name) => (name === "segment_audio_file_via_job" ? "job_1" : { status, payload }));
    expect(await invokeRecipeFfmpeg("segment_audio_file", { filePath: "/a.wav" })).toEqual(result);
    expect(calls.map((c) => c.name)).toEqual(["segment_audio_file_via_job", "wait_for_job_result"]);
    expect(calls[1].args).toEqual({ jobId: "job_1", timeoutMs: 3600000 });
    expect(warnings).toEqual([]);
  });

  const notDone: { why: string; job: unknown; logged: string }[] = [
    { why: "cancelled without an error", job: { status: "cancelled" }, logged: 'Recipe ffmpeg job job_1 (segment_audio_file) ended with status "cancelled"' },
    { why: "no status", job: {}, logged: 'Recipe ffmpeg job job_1 (segment_audio_file) ended with status "unknown"' },
    { why: "failed with its error", job: { status: "failed", payload: { error: "ffmpeg exited 1" } }, logged: "ffmpeg exited 1" },
  ];
  it.each(notDone)("not done ($why): one warning, one direct call", async ({ job, logged }) => {
    const warned: unknown[][] = [];
    vi.spyOn(console, "warn").mockImplementation((...args: unknown[]) => void warned.push(args));
    fakeCore((name) => (name === "segment_audio_file_via_job" ? "job_1" : name === "wait_for_job_result" ? job : { files: ["direct"] }));
    expect(await invokeRecipeFfmpeg("segment_audio_file", { filePath: "/a.wav" })).toEqual({ files: ["direct"] });
    expect(warned).toEqual([[FALLBACK, logged]]);
    expect(calls.map((c) => c.name)).toEqual(["segment_audio_file_via_job", "wait_for_job_result", "segment_audio_file"]);
    expect(calls[2].args).toEqual({ filePath: "/a.wav" });
  });

  it("a wait the core ends with its timeout cancels the job and is reported; the split is not started again", async () => {
    fakeCore((name, args) => {
      if (name === "split_audio_channels_via_job") return "job_1";
      // the core's own rejection of a wait that ran out
      if (name === "wait_for_job_result") throw `wait_for_job_result timeout after ${args.timeoutMs}ms for ${args.jobId}`;
      if (name === "jobs_cancel") return null;
      return { files: ["direct"] };
    });
    await expect(invokeRecipeFfmpeg("split_audio_channels", { transcriptId: "t1" })).rejects.toThrow(
      "Recipe ffmpeg split_audio_channels job job_1 did not end within 60 minutes; it was cancelled and not started again",
    );
    expect(calls.map((c) => [c.name, c.args])).toEqual([
      ["split_audio_channels_via_job", { transcriptId: "t1" }],
      ["wait_for_job_result", { jobId: "job_1", timeoutMs: 3600000 }],
      ["jobs_cancel", { jobId: "job_1" }],
    ]);
    expect(warnings).toEqual([]);
  });

  it("a command outside the job set goes straight through, even in a golden run", async () => {
    setRecipeFfmpegGoldenDirect(true);
    fakeCore(() => ({ bins: [] }));
    await invokeRecipeFfmpeg("compute_channel_rms_bins", { filePath: "/a.wav" });
    expect(calls.map((c) => c.name)).toEqual(["compute_channel_rms_bins"]);
  });
});

describe("golden route", () => {
  beforeEach(() => setRecipeFfmpegGoldenDirect(true));

  it("the two joins go to the golden command without forceSync and without an event wait", async () => {
    fakeCore(() => ({ outputPath: "/j.mp3" }));
    await invokeRecipeFfmpeg("concatenate_trm_files", { filePaths: ["/a.trm", "/b.trm"], transcriptId: null });
    await invokeRecipeFfmpeg("concatenate_audio_files", { filePaths: ["/a.mp3", "/b.mp3"] });
    expect(calls).toEqual([
      { name: "golden_recipe_ffmpeg", args: { cmd: "concatenate_trm_files", filePaths: ["/a.trm", "/b.trm"], transcriptId: null } },
      { name: "golden_recipe_ffmpeg", args: { cmd: "concatenate_audio_files", filePaths: ["/a.mp3", "/b.mp3"] } },
    ]);
    expect(listeners.size).toBe(0);
  });

  it("a completion event that comes before the dispatch reply still resolves; other ids and commands are ignored", async () => {
    fakeCore(async () => {
      emit("golden-ffmpeg-done", { id: "g1", cmd: "split_audio_channels", result: { wrong: "command" } });
      emit("golden-ffmpeg-done", { id: "g2", cmd: "segment_audio_file", result: { wrong: "id" } });
      emit("golden-ffmpeg-done", { id: "g1", cmd: "segment_audio_file", result: { files: ["s.mp3"] } });
      return { goldenAsyncId: "g1" };
    });
    expect(await invokeRecipeFfmpeg("segment_audio_file", { filePath: "/a.wav", segmentSeconds: 900 })).toEqual({ files: ["s.mp3"] });
    expect(calls).toEqual([{ name: "golden_recipe_ffmpeg", args: { cmd: "segment_audio_file", filePath: "/a.wav", segmentSeconds: 900 } }]);
    expect(listeners.get("golden-ffmpeg-done")?.size).toBe(0);
  });

  it("an event after the reply resolves; an event for another id is ignored", async () => {
    fakeCore(() => ({ goldenAsyncId: "g7" }));
    const pending = invokeRecipeFfmpeg("split_audio_channels", { filePath: "/a.trm", transcriptId: null, skipPersist: true });
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    await Promise.resolve();
    emit("golden-ffmpeg-done", { id: "g8", cmd: "split_audio_channels", result: { other: true } });
    emit("golden-ffmpeg-done", { id: "g7", cmd: "split_audio_channels", result: { channelPaths: ["c0"] } });
    expect(await pending).toEqual({ channelPaths: ["c0"] });
  });

  const fallbacks: { why: string; reply: (args: Record<string, unknown>) => unknown; events?: unknown[]; advance?: number }[] = [
    { why: "an error event", reply: (a) => (a.forceSync ? { files: ["sync"] } : { goldenAsyncId: "g1" }), events: [{ id: "g1", cmd: "segment_audio_file", error: "boom" }] },
    { why: "no async id", reply: (a) => (a.forceSync ? { files: ["sync"] } : {}) },
    { why: "the hour passes", reply: (a) => (a.forceSync ? { files: ["sync"] } : { goldenAsyncId: "g1" }), advance: 3_600_000 },
  ];
  it.each(fallbacks)("$why ends in one synchronous call with forceSync", async ({ reply, events, advance }) => {
    vi.useFakeTimers();
    fakeCore((_name, args) => reply(args));
    const pending = invokeRecipeFfmpeg("segment_audio_file", { filePath: "/a.wav" });
    await vi.advanceTimersByTimeAsync(0);
    for (const event of events ?? []) emit("golden-ffmpeg-done", event);
    if (advance) await vi.advanceTimersByTimeAsync(advance);
    expect(await pending).toEqual({ files: ["sync"] });
    expect(calls.at(-1)).toEqual({ name: "golden_recipe_ffmpeg", args: { cmd: "segment_audio_file", forceSync: true, filePath: "/a.wav" } });
    expect(warnings).toEqual(["[golden] async ffmpeg failed — sync fallback", "[golden] ffmpeg segment_audio_file (sync fallback — no event listener)"]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("without an event source the synchronous fallback runs at once", async () => {
    setInvokeBridge(async (name, args) => {
      calls.push({ name, args });
      return { files: ["sync"] };
    });
    expect(await invokeRecipeFfmpeg("segment_audio_file", { filePath: "/a.wav" })).toEqual({ files: ["sync"] });
    expect(warnings[0]).toBe("[golden] event listen unavailable — using sync ffmpeg fallback");
    expect(calls).toHaveLength(1);
  });

  it("all-channel RMS: the golden wait, with the five keys", async () => {
    fakeCore(async () => {
      emit("golden-ffmpeg-done", { id: "r1", cmd: "compute_all_stitched_channel_rms_bins", result: { persisted: true, channelCount: 4, durationSec: 8 } });
      return { goldenAsyncId: "r1" };
    });
    const reply = await invokeComputeAllStitchedChannelRmsBins({ channelChunkPaths: [["/c.mp3"]], channelFallbackPaths: ["/f.mp3"], maxBins: 100, totalDurationSec: 8 });
    expect(reply).toEqual({ persisted: true, channelCount: 4, durationSec: 8 });
    expect(calls[0].args).toEqual({
      cmd: "compute_all_stitched_channel_rms_bins",
      channelChunkPaths: [["/c.mp3"]],
      channelFallbackPaths: ["/f.mp3"],
      maxBins: 100,
      totalDurationSec: 8,
      transcriptId: null,
    });
  });
});
