// An imported recording's run on the real core after the user's original is gone: the run reads
// the library copy the import made.
import { copyFileSync, existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeEach, expect, it, vi } from "vitest";
import { processAudioFiles } from "../client";
import { describeWithCore, fixture, useCoreBridge } from "../testing/coreBridge";
import { createStepInput, type ChannelChunkManifest } from "../../pipeline/ts/model/records";
import { createMultiTrmChannelChunkerStep } from "../../pipeline/ts/steps/chunker/multiTrmChannelChunker";
import { recordingsToRun } from "./importFlows";

const folder = mkdtempSync(join(tmpdir(), "tavik-import-"));
afterAll(() => rmSync(folder, { recursive: true, force: true }));
beforeEach(() => {
  for (const level of ["log", "info", "warn"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

describeWithCore("a run from the library copy", () => {
  useCoreBridge();

  it("the chunker reads the copy after the original file is removed", async () => {
    const original = join(folder, "hearing.mp3");
    copyFileSync(fixture("speech.mp3"), original);
    const id = await processAudioFiles({ files: [original], metadata: { knownSpeakers: [] }, copySourceAudioToLibrary: true } as never);
    rmSync(original);
    const recordings = await recordingsToRun(id, [original]);
    expect(recordings).toHaveLength(1);
    expect(recordings[0]).not.toBe(original);
    expect(existsSync(recordings[0])).toBe(true);
    const chunker = createMultiTrmChannelChunkerStep();
    const out = await chunker.run(createStepInput(recordings, { stepId: chunker.id, executionId: id }));
    expect(out.error).toBeUndefined();
    expect((out.data as ChannelChunkManifest).mixChunkPaths.length).toBeGreaterThan(0);
  });
});
