// The chunker on the real core, over two generated TRM recordings named with recording times, and
// over a recording longer than one chunk.
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, expect, it, vi } from "vitest";
import { invoke, processAudioFiles } from "../../../../ui/client";
import { describeWithCore, fixture, useCoreBridge } from "../../../../ui/testing/coreBridge";
import { type ChannelChunkManifest, createStepInput } from "../../model/records";
import { createMultiTrmChannelChunkerStep } from "./multiTrmChannelChunker";

const folder = mkdtempSync(join(tmpdir(), "tavik-chunker-"));
// The core's temporary folder: whatever it writes for a transcript must lie in the transcript's own
// folder, so this one stays empty.
const coreTmp = join(folder, "core-tmp");
mkdirSync(coreTmp);
afterAll(() => rmSync(folder, { recursive: true, force: true }));

describeWithCore("multi-TRM chunker through the core", () => {
  const core = useCoreBridge({ TMPDIR: coreTmp });

  // The 48 kHz recording cannot be joined as it stands: each file is split on its own, and the
  // channel lists are still joined per channel.
  it.each([
    { second: "four_voices_b.trm", strategy: "join-then-split" },
    { second: "four_voices_48k.trm", strategy: "per-file-split" },
  ])("two TRMs ($second) become a mix and four channel chunk lists on disk, stored mix first", async ({ second: secondFixture, strategy }) => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const first = join(folder, `court_20240131-0915_${strategy}.trm`);
    const second = join(folder, `court_20240131-0930_${strategy}.trm`);
    copyFileSync(fixture(secondFixture), second);
    copyFileSync(fixture("four_voices.trm"), first);
    const id = await processAudioFiles({ files: [fixture("speech.wav")], metadata: { knownSpeakers: [] } } as never);
    const step = createMultiTrmChannelChunkerStep();
    const output = await step.run(createStepInput([second, first], { stepId: step.id, executionId: id }));
    expect(output.error).toBeUndefined();
    expect(output.metadata).toMatchObject({ splitStrategy: strategy });
    const manifest = output.data as ChannelChunkManifest;
    expect(manifest.channelChunkPaths).toHaveLength(4);
    for (const path of [...manifest.mixChunkPaths, ...manifest.channelChunkPaths.flat()]) expect(existsSync(path)).toBe(true);
    expect((output.metadata?.trmSegmentManifest as { path: string }[]).map((t) => t.path)).toEqual([first, second]);
    // 14 s of audio: one chunk per list
    const rows = (await invoke("get_audio_chunks", { transcriptId: id })) as { channelIndex: number }[];
    expect(rows.map((r) => r.channelIndex)).toEqual([-1, 0, 1, 2, 3]);
    // the joined mix and channels are stored as the playback: they outlive the temporary folder
    for (const path of [manifest.joinedMixPath, ...(manifest.joinedChannelPaths ?? [])]) expect(path?.startsWith(`${core().home}/`)).toBe(true);
    expect(readdirSync(coreTmp, { recursive: true })).toEqual([]);
  });

  it("the chunks of a 905 s MP3 add up to its decoded length, and the second starts at its stored 900 s", { timeout: 300_000 }, async () => {
    vi.spyOn(console, "info").mockImplementation(() => {});
    // 8 kHz: a quiet tone and one click at 901.000 s
    const mp3 = join(folder, "long.mp3");
    const source = "aevalsrc=exprs='if(eq(n\\,7208000)\\,0.9\\,0.01*sin(2*PI*220*t))':s=8000:d=905";
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", source, "-c:a", "libmp3lame", "-b:a", "32k", mp3]);
    const id = await processAudioFiles({ files: [fixture("speech.wav")], metadata: { knownSpeakers: [] } } as never);
    const step = createMultiTrmChannelChunkerStep();
    const output = await step.run(createStepInput([mp3], { stepId: step.id, executionId: id }));
    expect(output.error).toBeUndefined();
    const chunks = (output.data as ChannelChunkManifest).mixChunkPaths;
    expect(chunks).toHaveLength(2);
    const lengths = chunks.map((path) => decoded(path).length);
    const whole = decoded((output.data as ChannelChunkManifest).joinedMixPath ?? mp3);
    expect(Math.abs(lengths[0] + lengths[1] - whole.length)).toBeLessThanOrEqual(8); // a millisecond
    const rows = (await invoke("get_audio_chunks", { transcriptId: id })) as { channelIndex: number; chunkIndex: number; globalStartSec: number }[];
    const second = rows.find((r) => r.channelIndex === -1 && r.chunkIndex === 1);
    expect(second?.globalStartSec).toBe(900);
    // the click is where the whole file has it, less the stored start
    const clickInChunk = loudest(decoded(chunks[1])) / 8000;
    expect(Math.abs(clickInChunk - (loudest(whole) / 8000 - second!.globalStartSec))).toBeLessThanOrEqual(0.001);
  });
});

/** A file's decoded samples, mono 16-bit at 8 kHz. */
function decoded(path: string): Int16Array {
  const bytes = execFileSync("ffmpeg", ["-v", "error", "-i", path, "-ac", "1", "-ar", "8000", "-f", "s16le", "-"], { maxBuffer: 64 * 1024 * 1024 });
  return new Int16Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 2));
}

const loudest = (samples: Int16Array) => samples.reduce((best, v, i) => (Math.abs(v) > Math.abs(samples[best]) ? i : best), 0);
