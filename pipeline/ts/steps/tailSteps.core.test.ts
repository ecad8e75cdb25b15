// The repair and save steps on the real core. The aligner is a stand-in script that spreads the
// words evenly over the audio it is given (and fails when it is given none), named by
// TAVIK_FORCED_ALIGN_SCRIPT and run by TAVIK_FORCED_ALIGN_PYTHON (here the shell).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, expect, it, vi } from "vitest";
import { computeChannelRmsBins, getTranscript, invoke, processAudioFiles } from "../../../ui/client";
import { describeWithCore, fixture, useCoreBridge } from "../../../ui/testing/coreBridge";
import type { ChannelVolumeEntry } from "../channels/channelLevels";
import { createStepInput, type WordJson } from "../model/records";
import { ForcedWordAlignmentStep, SpeechGuidedRetimeStep } from "./alignmentSteps";
import { SaveZevuzoreduZtep } from "./saveTranscript";

const folder = mkdtempSync(join(tmpdir(), "tavik-tail-steps-"));
afterAll(() => rmSync(folder, { recursive: true, force: true }));
// the stand-in aligner of the test fixtures: it spreads the words evenly over the cut it is given
const aligner = fileURLToPath(new URL("../../../tests/fakes/spread_aligner.sh", import.meta.url));
const alignerEnv = { TAVIK_FORCED_ALIGN_SCRIPT: aligner, TAVIK_FORCED_ALIGN_PYTHON: "/bin/sh" };

interface Recording {
  allMixPath: string;
  channelPaths: string[];
  volume: ChannelVolumeEntry[];
}

/** The four-voice recording split into channel files (not stored), with each channel's curve. */
async function splitRecording(): Promise<Recording> {
  const split = (await invoke("split_audio_channels", { filePath: fixture("four_voices.trm"), transcriptId: null, skipPersist: true })) as { all: string; channels: string[] };
  const volume = [];
  for (const [ch, path] of split.channels.entries()) volume.push({ ch, rms: (await computeChannelRmsBins(path, 200)).rms as number[] });
  return { allMixPath: split.all, channelPaths: split.channels, volume };
}

// channel 2 speaks alone from about 4.9 s to 6.0 s
const channelTwoWords = (): WordJson[] =>
  ["we", "heard", "the", "second", "witness"].map((word, i) => ({ word, start: 4.9 + i * 0.2, end: 5.05 + i * 0.2, speaker: "SPEAKER_01", channel: 2, tokenOrigin: "llm" }));
const spanOver = (words: WordJson[]) => ({ startIdx: 0, endIdx: words.length - 1, startSec: words[0].start, endSec: words[words.length - 1].end, maxSeverity: "high", kinds: ["in_silence"] });

const quiet = () => {
  for (const level of ["log", "info", "warn"] as const) vi.spyOn(console, level).mockImplementation(() => {});
};

describeWithCore("repair and save steps through the core, with an aligner", () => {
  useCoreBridge(alignerEnv);
  let recording: Recording;
  beforeAll(async () => {
    recording = await splitRecording();
  }, 120_000);

  it("a span of channel 2 aligns on channel 2's own file", async () => {
    quiet();
    const words = channelTwoWords();
    const step = new ForcedWordAlignmentStep();
    const metadata = {
      channelFiles: { allMixPath: recording.allMixPath, channelPaths: recording.channelPaths, totalDurationSec: 8 },
      channelVolumeData: recording.volume,
      timingQaSpans: [spanOver(words)],
    };
    const out = await step.run(createStepInput(words, { stepId: step.id, metadata }));
    expect(out.metadata).toMatchObject({ forcedAlignSpansAttempted: 1, forcedAlignSpansFixed: 1, forcedAlignSkipped: false });
    expect(out.metadata?.forcedAlignSpanResults).toEqual([{ startIdx: 0, endIdx: 4, method: "forced_align", success: true }]);
    const aligned = out.data as WordJson[];
    expect(aligned.map((w) => w.tokenOrigin)).toEqual(Array(5).fill("aligned"));
    // the window opens half a second before the span
    expect(aligned[0].start).toBeCloseTo(4.4, 1);
  });

  it("a retime without a known duration keeps the words' own time range", async () => {
    quiet();
    const words: WordJson[] = Array.from({ length: 20 }, (_, i) => ({ word: "word", start: i * 0.4, end: i * 0.4 + 0.3, tokenOrigin: "llm" }));
    const step = new SpeechGuidedRetimeStep();
    const out = await step.run(createStepInput(words, { stepId: step.id, metadata: { channelVolumeData: recording.volume } }));
    expect(out.metadata?.speechGuidedRetimeSummary).toMatchObject({ vadMethod: "rms_fallback" });
    const ends = (out.data as WordJson[]).map((w) => w.end);
    expect(Math.max(...ends)).toBeGreaterThan(5);
    expect(Math.max(...ends)).toBeLessThanOrEqual(words[words.length - 1].end + 0.01);
  });

  it("the save step without a sink leaves the row COMPLETED", async () => {
    quiet();
    const id = await processAudioFiles({ files: [fixture("speech.wav")], metadata: { knownSpeakers: [] } } as never);
    const step = new SaveZevuzoreduZtep();
    const out = await step.run(createStepInput(channelTwoWords(), { stepId: step.id, executionId: id }));
    expect(out.success).toBe(true);
    const row = await getTranscript(id, { full: true, force: true });
    expect(row?.status).toBe("COMPLETED");
    expect(JSON.parse(row?.rawJson ?? "[]")).toHaveLength(5);
  });
});

describeWithCore("forced alignment through the core, without an aligner", () => {
  useCoreBridge({ TAVIK_FORCED_ALIGN_SCRIPT: join(folder, "missing.sh"), TAVIK_FORCED_ALIGN_PYTHON: "/bin/sh" });

  it("the step reports the aligner unavailable and leaves the words", async () => {
    quiet();
    const words = channelTwoWords();
    const step = new ForcedWordAlignmentStep();
    const out = await step.run(createStepInput(words, { stepId: step.id, metadata: { timingQaSpans: [spanOver(words)] } }));
    expect(out.metadata).toMatchObject({ forcedAlignSkipped: true, forcedAlignReason: "aligner unavailable" });
    expect(out.data).toEqual(words);
  });
});
