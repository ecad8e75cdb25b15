// The volume analysis and the speaker assignment on the real core, after the chunker has split a
// generated four-channel recording in which channel i speaks from 0.3 + 1.9 i s.
import { copyFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, expect, it, vi } from "vitest";
import { getTranscript, processAudioFiles } from "../../../ui/client";
import { describeWithCore, fixture, useCoreBridge } from "../../../ui/testing/coreBridge";
import { RecipeEngine } from "../engine/recipeEngine";
import { createStepInput, type WordJson } from "../model/records";
import { createAdapterSteps } from "./adapters";
import { ChannelVolumeAnalysisStep } from "./channelVolumeAnalysis";
import { createMultiTrmChannelChunkerStep } from "./chunker/multiTrmChannelChunker";
import { ChannelBasedSpeakerAssignmentStep } from "./speakerAssignment";

const folder = mkdtempSync(join(tmpdir(), "tavik-channel-steps-"));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

describeWithCore("channel volume and speaker steps through the core", () => {
  useCoreBridge();

  it("the row keeps four curves, and words in channel 2's window get channel 2 with their labels", async () => {
    for (const level of ["log", "info", "warn"] as const) vi.spyOn(console, level).mockImplementation(() => {});
    const trm = join(folder, "court_20240131-0915.trm");
    copyFileSync(fixture("four_voices.trm"), trm);
    const id = await processAudioFiles({ files: [fixture("speech.wav")], metadata: { knownSpeakers: [] } } as never);
    const engine = new RecipeEngine();
    const [manifestToSplit] = createAdapterSteps();
    engine.registerRecipe({
      id: "volume",
      name: "Volume",
      description: "",
      inputType: "AudioLocationArray",
      outputType: "ChannelSplitOutput",
      steps: [createMultiTrmChannelChunkerStep(), manifestToSplit, new ChannelVolumeAnalysisStep()],
    });
    const result = await engine.executeRecipe("volume", [trm], { executionId: id });
    expect(result.error).toBeUndefined();
    const volume = result.stepResults.find((r) => r.stepId === "channel-volume-analysis");
    expect(volume?.metadata).toMatchObject({ channelCount: 4 });

    const row = await getTranscript(id, { full: true, force: true });
    const curves = JSON.parse(row?.channelVolumeData ?? "[]") as { ch: number; rms: number[] }[];
    expect(curves.map((c) => c.ch)).toEqual([0, 1, 2, 3]);
    for (const c of curves) expect(c.rms.length).toBeGreaterThan(0);

    // channel 2 speaks from 4.1 s, alone once channel 1 has finished its sentence and before channel 3 starts at 6.0 s
    const words: WordJson[] = ["we", "heard", "the", "second", "witness"].map((word, i) => ({
      word,
      start: 4.9 + i * 0.2,
      end: 5.05 + i * 0.2,
      speaker: i < 2 ? "SPEAKER_00" : "SPEAKER_01",
    }));
    const totalDurationSec = (result.stepResults[0].metadata as { totalDurationSec: number }).totalDurationSec;
    const step = new ChannelBasedSpeakerAssignmentStep();
    const out = await step.run(createStepInput(words, { stepId: step.id, executionId: id, metadata: { trmCount: 1, totalDurationSec } }));
    expect(out.metadata).toMatchObject({ volumeSource: "db", speakerStrategy: "diarization_preserved" });
    expect((out.data as WordJson[]).map((w) => [w.channel, w.speaker])).toEqual(words.map((w) => [2, w.speaker]));
  });
});
