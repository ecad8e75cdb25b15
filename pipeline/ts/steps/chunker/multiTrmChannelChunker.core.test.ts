// The chunker on the real core, over two generated TRM recordings named with recording times.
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
});
