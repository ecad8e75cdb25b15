import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../../../ui/client";
import { createStepInput, type ChannelChunkManifest } from "../../model/records";
import { createMultiTrmChannelChunkerStep } from "./multiTrmChannelChunker";

type Call = { name: string; args: Record<string, unknown> };
let calls: Call[];

beforeEach(() => {
  calls = [];
  for (const level of ["log", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  setInvokeBridge();
  vi.restoreAllMocks();
});

/** A core whose direct commands answer at once (no job route: the *_via_job names are unknown). */
function fakeCore(options: { channels?: number; compatible?: () => unknown; duration?: number } = {}) {
  setInvokeBridge(async (name, args) => {
    calls.push({ name, args });
    const path = String(args.filePath ?? "");
    switch (name) {
      case "ffprobe_audio":
        return { format: { duration: options.duration ?? 1000 } };
      case "check_trm_concat_compatible":
        return options.compatible ? options.compatible() : { compatible: true, reason: "same streams" };
      case "split_audio_channels":
        return { all: `${path}.mix.mp3`, channels: Array.from({ length: options.channels ?? 4 }, (_, ch) => `${path}.ch${ch}.mp3`) };
      case "concatenate_trm_files":
        return { file_path: "/joined.trm" };
      case "concatenate_audio_files":
        return { file_path: `/joined(${(args.filePaths as string[]).length}).mp3` };
      case "segment_audio_file":
        return { files: [`${path}.001.mp3`, `${path}.000.mp3`] };
      case "save_audio_chunks":
        return null;
    }
    throw `Command ${name} not found`;
  });
}

async function run(paths: string[]) {
  const step = createMultiTrmChannelChunkerStep();
  return step.run(createStepInput(paths, { stepId: step.id, executionId: "t1" }));
}

describe("multi-TRM chunker", () => {
  it("one TRM among MP3 files runs single-trm, and saves the mix rows before channels 0–3", async () => {
    fakeCore();
    const output = await run(["/a.mp3", "/r/x.trm", "/b.mp3"]);
    expect(output.success).toBe(true);
    expect(output.metadata).toMatchObject({ splitStrategy: "single-trm", trmCount: 1, genericFileCount: 0 });
    expect(calls.find((c) => c.name === "split_audio_channels")?.args).toEqual({ filePath: "/r/x.trm", transcriptId: "t1", skipPersist: false });
    const rows = calls.find((c) => c.name === "save_audio_chunks")?.args.chunks as { channelIndex: number; filePath: string }[];
    expect(rows.map((r) => r.channelIndex)).toEqual([-1, -1, 0, 0, 1, 1, 2, 2, 3, 3]);
    // chunk files in text order
    expect(rows[0].filePath).toBe("/r/x.trm.mix.mp3.000.mp3");
  });

  it("two MP3 files are joined for the transcript and chunked as a mix", async () => {
    fakeCore();
    const output = await run(["/b.mp3", "/a.mp3"]);
    const data = output.data as ChannelChunkManifest;
    expect(calls.find((c) => c.name === "concatenate_audio_files")?.args).toEqual({ filePaths: ["/a.mp3", "/b.mp3"], transcriptId: "t1" });
    expect(output.metadata).toMatchObject({ singleTrackGeneric: true });
    expect(output.metadata).not.toHaveProperty("trmSegmentManifest");
    expect(output.metadata).not.toHaveProperty("splitStrategy");
    expect(data.channelChunkPaths).toEqual([]);
    expect(data).not.toHaveProperty("joinedChannelPaths");
  });

  it("an Ogg file alone fails", async () => {
    fakeCore();
    const output = await run(["/a.ogg"]);
    expect(output).toMatchObject({ success: false, error: "No TRM or supported audio files provided", data: { channelChunkPaths: [[], [], [], []] } });
  });

  it("a compatibility check that throws splits per file, one file at a time, and joins the pieces", async () => {
    fakeCore({ compatible: () => Promise.reject("check failed") });
    const output = await run(["/r/x_20240131-0930_a.trm", "/r/x_20240131-0915_b.trm"]);
    expect(output.success).toBe(true);
    expect(output.metadata).toMatchObject({ splitStrategy: "per-file-split", perfDiagnostics: { concatCompatible: false, perFileSplitCount: 2 } });
    const splits = calls.filter((c) => c.name === "split_audio_channels").map((c) => c.args);
    expect(splits).toEqual([
      { filePath: "/r/x_20240131-0915_b.trm", transcriptId: "t1", skipPersist: true },
      { filePath: "/r/x_20240131-0930_a.trm", transcriptId: "t1", skipPersist: true },
    ]);
    const joins = calls.filter((c) => c.name === "concatenate_audio_files");
    expect(joins).toHaveLength(5);
    // the joined mix and channels become the transcript's playback: each lies in its folder
    for (const join of joins) expect(join.args.transcriptId).toBe("t1");
  });

  it("compatible TRMs are joined, then split once with the split stored", async () => {
    fakeCore();
    const output = await run(["/r/a.trm", "/r/b.trm"]);
    expect(output.metadata).toMatchObject({ splitStrategy: "join-then-split", perfDiagnostics: { concatCompatible: true, joinedTrmPath: "/joined.trm" } });
    expect(calls.filter((c) => c.name === "split_audio_channels").map((c) => c.args)).toEqual([{ filePath: "/joined.trm", transcriptId: "t1", skipPersist: false }]);
  });

  it("a split that answers two channels fails the step", async () => {
    fakeCore({ channels: 2 });
    const output = await run(["/r/x.trm"]);
    expect(output.success).toBe(false);
    expect(output.error).toContain('TRM split for "x.trm" returned 2 channel(s); expected 4.');
  });

  it("2,000 s gives mix rows 0–900, 900–1800 and 1800–2000", async () => {
    fakeCore({ duration: 2000 });
    setInvokeBridge(async (name, args) => {
      calls.push({ name, args });
      if (name === "ffprobe_audio") return { format: { duration: "2000" } };
      if (name === "segment_audio_file") return { files: ["/m0", "/m1", "/m2"] };
      return null;
    });
    await run(["/a.wav"]);
    const rows = calls.find((c) => c.name === "save_audio_chunks")?.args.chunks as { globalStartSec: number; globalEndSec: number }[];
    expect(rows.map((r) => [r.globalStartSec, r.globalEndSec])).toEqual([[0, 900], [900, 1800], [1800, 2000]]);
  });

  it("a single-track recording lasts what its cut measured, not ffprobe's estimate; a TRM's probed length stands", async () => {
    const cases = [
      { paths: ["/phone.mp3"], measured: 2000, expected: 2000 },
      { paths: ["/phone.mp3"], measured: undefined, expected: 1745.3 },
      { paths: ["/r/x.trm"], measured: 2000, expected: 1745.3 },
    ];
    for (const c of cases) {
      calls.length = 0;
      fakeCore({ duration: 1745.3 });
      setInvokeBridge(async (name, args) => {
        calls.push({ name, args });
        if (name === "ffprobe_audio") return { format: { duration: "1745.3" } };
        if (name === "split_audio_channels") return { all: "/mix.mp3", channels: ["/c0", "/c1", "/c2", "/c3"] };
        // as many chunks as the recording really holds
        if (name === "segment_audio_file") return { files: ["/m0", "/m1", "/m2"].slice(0, Math.ceil(c.expected / 900)), durationSec: c.measured };
        return null;
      });
      const output = await run(c.paths);
      expect(output.metadata?.totalDurationSec, c.paths[0]).toBe(c.expected);
      const rows = calls.find((call) => call.name === "save_audio_chunks")?.args.chunks as { channelIndex: number; globalEndSec: number }[];
      expect(rows.filter((r) => r.channelIndex === -1).at(-1)?.globalEndSec, c.paths[0]).toBe(c.expected);
    }
  });
});
