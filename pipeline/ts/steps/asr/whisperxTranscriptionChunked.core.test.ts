// The chunked recognition step on the real core against the fake speech service: a generated
// 50-minute mix taken through the chunker, and the same step with the service gone.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { processAudioFiles } from "../../../../ui/client";
import { describeWithCore, fixture, useCoreBridge } from "../../../../ui/testing/coreBridge";
import { useFakeReplicate } from "../../../../ui/testing/fakeReplicate";
import { type ChannelChunkManifest, createStepInput, type MetadataEvent, TAVIK_EMIT_METADATA_KEY, type WordJson } from "../../model/records";
import { createMultiTrmChannelChunkerStep } from "../chunker/multiTrmChannelChunker";
import type { ChunkProgressEntry } from "./unitPlan";
import { DEFAULT_WHISPERX_MODEL_HANDLE, whisperxModelReference } from "./whisperxPrediction";
import { WhisperXTranscriptionChunkedStep } from "./whisperxTranscriptionChunked";

const folder = mkdtempSync(join(tmpdir(), "tavik-asr-"));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

beforeEach(() => {
  for (const level of ["log", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

const location = (filePath: string) => ({ filePath, fileName: filePath.split("/").at(-1)!, fileSize: 1, format: "mp3" as const, createdAt: new Date() });

/** Runs the chunked step over pre-segmented chunks, collecting its progress events. */
async function transcribeChunks(mixPath: string, metadata: { mixChunkPaths: string[]; totalDurationSec: number }, executionId: string) {
  const progress: ChunkProgressEntry[][] = [];
  const emit = (event: MetadataEvent) => {
    if (event.kind === "transcript.chunkProgress") progress.push(event.value as ChunkProgressEntry[]);
  };
  const step = new WhisperXTranscriptionChunkedStep({ segmentSeconds: 900, concurrency: 2, prioritizeFirst20Min: true });
  const output = await step.run(createStepInput(location(mixPath), { stepId: step.id, executionId, metadata: { ...metadata, [TAVIK_EMIT_METADATA_KEY]: emit } }));
  return { output, last: progress.at(-1) ?? [] };
}

describeWithCore("chunked recognition through the core and the fake service", () => {
  const fake = useFakeReplicate();
  useCoreBridge(() => fake().coreEnv());

  it("a 50-minute mix from the chunker goes as two joined units, the second unit's words shifted by 1800 s", { timeout: 240_000 }, async () => {
    // 8 kHz 8-bit PCM: 64 kbit/s, and exactly 3000 s long (an MP3's encoder padding would add a fraction)
    const mix = join(folder, "hearing_mix.wav");
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=220:sample_rate=8000:duration=3000", "-ac", "1", "-c:a", "pcm_u8", mix]);
    const id = await processAudioFiles({ files: [fixture("speech.wav")], metadata: { knownSpeakers: [] } } as never);
    const chunker = createMultiTrmChannelChunkerStep();
    const chunked = await chunker.run(createStepInput([mix], { stepId: chunker.id, executionId: id }));
    const manifest = chunked.data as ChannelChunkManifest;
    expect(manifest.mixChunkPaths).toHaveLength(4);
    await fake().scriptPredictions([
      { status: "processing" },
      { status: "succeeded", output: { segments: [{ start: 12, end: 13, words: [{ word: "ready", start: 12.5, end: 12.9, score: 0.9 }] }] } },
    ]);

    const { output, last } = await transcribeChunks(mix, { mixChunkPaths: manifest.mixChunkPaths, totalDurationSec: manifest.totalDurationSec }, id);

    expect(output.success).toBe(true);
    expect(output.metadata).toMatchObject({ chunkCount: 4, transcribeUnitCount: 2, segmentSeconds: 900 });
    expect(last.map((c) => [c.startSec, c.endSec, c.status])).toEqual([
      [0, 900, "COMPLETED"],
      [900, 1800, "COMPLETED"],
      [1800, 2700, "COMPLETED"],
      [2700, 3000, "COMPLETED"],
    ]);
    expect((output.data as WordJson[]).map((w) => [w.word, w.start])).toEqual([["ready", 12.5], ["ready", 1812.5]]);
    // the units [0, 1800] and [1800, 3000], each a join of two chunks
    const usage = (output.metadata?.aiUsage ?? []) as { stepOrder: number; audioSecondsBilled: number; costUsd: number | null }[];
    expect(usage).toHaveLength(4);
    const finals = [0, 1].map((unit) => usage.filter((r) => r.stepOrder === unit).at(-1)!);
    expect(finals.map((r) => r.audioSecondsBilled)).toEqual([1800, 1200]);
    for (const row of finals) expect(row.costUsd).toBeGreaterThan(0);

    expect(await fake().uploads()).toHaveLength(2);
    const created = (await fake().requests()).filter((r) => r.method === "POST" && r.path === "/v1/predictions");
    expect(created.map((r) => JSON.parse(r.body).version)).toEqual([DEFAULT_WHISPERX_MODEL_HANDLE, DEFAULT_WHISPERX_MODEL_HANDLE].map(whisperxModelReference));
    // the chunker's chunks stay
    for (const path of manifest.mixChunkPaths) expect(existsSync(path)).toBe(true);
  });
});

describeWithCore("chunked recognition with the service gone", () => {
  const fake = useFakeReplicate();
  useCoreBridge(() => fake().coreEnv());
  beforeAll(async () => {
    await fake().stop();
  });

  it("every unit ends FAILED with the upload's network error, and the step still succeeds", async () => {
    const chunks = ["speech.mp3", "with spaces.mp3", "it's quoted.mp3"].map(fixture);
    const { output, last } = await transcribeChunks(chunks[0], { mixChunkPaths: chunks, totalDurationSec: 0 }, "t-offline");
    expect(output).toMatchObject({ success: true, data: [] });
    expect(output.metadata).toMatchObject({ chunkCount: 3, transcribeUnitCount: 2 });
    expect(last.map((c) => c.status)).toEqual(["FAILED", "FAILED", "FAILED"]);
    for (const chunk of last) expect(chunk.error).toMatch(/^HTTP error: network error: /);
  });
});
