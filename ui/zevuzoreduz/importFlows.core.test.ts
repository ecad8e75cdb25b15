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

  it.each([
    { hearing: "one recording", fixtures: ["speech.mp3"], names: ["hearing.mp3"], seconds: [2, 4] },
    // every recording of the hearing is copied, not only its first
    { hearing: "two TRM recordings", fixtures: ["four_voices.trm", "four_voices_b.trm"], names: ["court_20240131-0915.trm", "court_20240131-0930.trm"], seconds: [13, 15] },
  ])("the chunker reads the copies after the originals of $hearing are removed", async ({ fixtures, names, seconds }) => {
    const originals = names.map((name, i) => {
      const path = join(folder, name);
      copyFileSync(fixture(fixtures[i]), path);
      return path;
    });
    const id = await processAudioFiles({ files: originals, metadata: { knownSpeakers: [] }, copySourceAudioToLibrary: true } as never);
    for (const path of originals) rmSync(path);
    const recordings = await recordingsToRun(id, originals);
    expect(recordings).toHaveLength(originals.length);
    for (const [i, path] of recordings.entries()) {
      expect(path).not.toBe(originals[i]);
      expect(existsSync(path)).toBe(true);
    }
    const chunker = createMultiTrmChannelChunkerStep();
    const out = await chunker.run(createStepInput(recordings, { stepId: chunker.id, executionId: id }));
    expect(out.error).toBeUndefined();
    const manifest = out.data as ChannelChunkManifest;
    expect(manifest.mixChunkPaths.length).toBeGreaterThan(0);
    expect(manifest.totalDurationSec).toBeGreaterThan(seconds[0]);
    expect(manifest.totalDurationSec).toBeLessThan(seconds[1]);
  });
});
