import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInvokeBridge } from "../../../ui/client";
import type { ChannelVolumeEntry } from "../channels/channelLevels";
import { createStepInput, type WordJson } from "../model/records";
import { assignWordSpeakerFromChannelVolume, ChannelBasedSpeakerAssignmentStep, resolveTrmSpeakerStrategy } from "./speakerAssignment";
import { groupWordsBySpeaker, renderTranscriptForLLM, SpeakerSummaryStep } from "./speakerSummary";

type Fields = Record<string, unknown>;
let reads: number;

beforeEach(() => {
  reads = 0;
  for (const level of ["log", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  setInvokeBridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A core whose full row carries curves from the `from`-th read on (never when 0). */
function rowWithCurvesFrom(from: number, curves: ChannelVolumeEntry[]) {
  setInvokeBridge(async (name) => {
    if (name !== "get_transcript") throw `Command ${name} not found`;
    reads++;
    if (reads === 1) throw "database is locked";
    return { id: "t1", channelVolumeData: from > 0 && reads >= from ? JSON.stringify(curves) : null };
  });
}

const w = (word: string, start: number, speaker?: string, extra: Partial<WordJson> = {}): WordJson => ({ word, start, end: start + 0.5, ...(speaker ? { speaker } : {}), ...extra });
/** Two channels over 10 bins of 1 s: channel 0 loud in 0–4, channel 1 in 5–9. */
const twoChannels = (peak0: number, peak1: number): ChannelVolumeEntry[] => [
  { ch: 0, rms: Array.from({ length: 10 }, (_, b) => (b < 5 ? peak0 : 0.01)) },
  { ch: 1, rms: Array.from({ length: 10 }, (_, b) => (b >= 5 ? peak1 : 0.01)) },
];
/** One voice heard on both channels: the same rise and fall at two levels. */
const oneVoice = (peak0: number, peak1: number): ChannelVolumeEntry[] =>
  [peak0, peak1].map((peak, ch) => ({ ch, rms: Array.from({ length: 10 }, (_, b) => peak * (0.2 + 0.8 * Math.abs(Math.sin(b)))) }));
const trm = { trmCount: 1, totalDurationSec: 10 };
const assign = (words: WordJson[], metadata: Fields) =>
  new ChannelBasedSpeakerAssignmentStep().run(createStepInput(words, { stepId: "channel-based-speaker-assignment", executionId: "t1", metadata }));

describe("speaker strategy", () => {
  it.each([
    { name: "two diarization labels", words: [w("a", 1, "SPEAKER_00"), w("b", 6, "speaker_01 ")], data: twoChannels(0.4, 0.2), strategy: "diarization_preserved" },
    { name: "one voice on both channels", words: [w("a", 1, "SPEAKER_00")], data: oneVoice(0.4, 0.36), strategy: "single_active_channel" },
    { name: "turns with peaks 0.40/0.20", words: [w("a", 1)], data: twoChannels(0.4, 0.2), strategy: "channel_rms" },
    // equal peaks are no sign of one voice: a split that evens the levels out gives them to separate talkers
    { name: "turns with equal peaks", words: [w("a", 1)], data: twoChannels(0.4, 0.4), strategy: "channel_rms" },
    { name: "one active channel", words: [], data: twoChannels(0.4, 0), strategy: "single_active_channel" },
    { name: "silence", words: [], data: [{ ch: 0, rms: [0, 0] }, { ch: 1, rms: [0] }], strategy: "default" },
  ])("$name: $strategy", ({ words, data, strategy }) => {
    expect(resolveTrmSpeakerStrategy(words, data).strategy).toBe(strategy);
  });
});

describe("channel-based speaker assignment", () => {
  it("two diarization labels are kept; unlabelled words get their channel's label", async () => {
    const words = [w("a", 1, "SPEAKER_00"), w("b", 6, "SPEAKER_01"), w("c", 7, "CHANNEL_0"), w("d", 2)];
    const out = await assign(words, { ...trm, channelVolumeData: twoChannels(0.4, 0.2) });
    expect(out.data.map((x) => [x.speaker, x.channel])).toEqual([
      ["SPEAKER_00", 0],
      ["SPEAKER_01", 1],
      ["CHANNEL_1", 1],
      ["CHANNEL_0", 0],
    ]);
    expect(out.metadata).toMatchObject({ speakerStrategy: "diarization_preserved", volumeSource: "metadata", diarizationLabelsPreserved: 2, distinctDiarizationSpeakers: 2, speakerDistribution: { SPEAKER_00: 1, SPEAKER_01: 1, CHANNEL_1: 1, CHANNEL_0: 1 } });
  });

  it("one voice on every channel gives every unlabelled word the loudest channel of the recording", async () => {
    const out = await assign([w("a", 1), w("b", 6), w("c", 7, "SPEAKER_00")], { ...trm, channelVolumeData: oneVoice(0.36, 0.4) });
    expect(out.data.map((x) => [x.speaker, x.channel])).toEqual([
      ["CHANNEL_1", 1],
      ["CHANNEL_1", 1],
      ["SPEAKER_00", 1],
    ]);
  });

  it("channel_rms replaces diarization labels, except inside an overtalk region", async () => {
    const overtalkRegions = [{ start: 6, end: 7, channels: [0, 1] }];
    const out = await assign([w("a", 1, "SPEAKER_00"), w("b", 6, "SPEAKER_00"), w("c", 6.1, "SPEAKER_00", { confidence: 0.9 })], { ...trm, channelVolumeData: twoChannels(0.4, 0.2), overtalkRegions });
    expect(out.data.map((x) => [x.speaker, x.channel, x.confidence])).toEqual([
      ["CHANNEL_0", 0, undefined],
      ["SPEAKER_00", 1, 0.55],
      ["SPEAKER_00", 1, 0.9],
    ]);
    expect(out.metadata?.speakerStrategy).toBe("channel_rms");
  });

  it("a bleed channel is never chosen; all-zero levels give the lowest channel left", async () => {
    // channel 0 carries the mix and wins 9 of the 10 bins
    const mix = { ch: 0, rms: Array.from({ length: 10 }, (_, b) => (b === 9 ? 0 : 0.5)) };
    const data = [mix, { ch: 1, rms: [0.3, 0.3, 0.3, 0, 0, 0, 0, 0, 0, 0] }, { ch: 2, rms: [0, 0, 0, 0.3, 0.3, 0.3, 0, 0, 0, 0] }, { ch: 3, rms: [0, 0, 0, 0, 0, 0, 0.3, 0.3, 0.3, 0] }];
    const out = await assign([w("a", 1), w("b", 4), w("c", 7), w("d", 9.2)], { channelVolumeData: data, totalDurationSec: 10 });
    expect(out.data.map((x) => x.channel)).toEqual([1, 2, 3, 1]);
    expect(out.metadata).toMatchObject({ bleedChannelsExcluded: [0], speakerStrategy: "default" });
    const bare = assignWordSpeakerFromChannelVolume(w("x", 0), [{ ch: 0, rms: [0] }, { ch: 1, rms: [0] }], 1, new Set(), { strategy: "default" });
    expect(bare).toMatchObject({ channel: 0, speaker: "CHANNEL_0" });
  });

  it("volume data found on the second read of the row, 2000 ms later", async () => {
    vi.useFakeTimers();
    rowWithCurvesFrom(2, twoChannels(0.4, 0.2));
    const pending = assign([w("a", 6)], { trmCount: 2 });
    await vi.advanceTimersByTimeAsync(1999);
    expect(reads).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    const out = await pending;
    expect(reads).toBe(2);
    expect(out.metadata).toMatchObject({ volumeSource: "db", skipped: false });
    expect(out.data[0]).toMatchObject({ speaker: "CHANNEL_1", channel: 1 });
  });

  it.each([
    { name: "a TRM run fails", metadata: { tavikRecipeProvenance: { trmFileCount: 1 } }, success: false, trmRun: true },
    { name: "another run skips", metadata: {}, success: true, trmRun: false },
  ])("without volume data after three reads, $name", async ({ metadata, success, trmRun }) => {
    vi.useFakeTimers();
    rowWithCurvesFrom(0, []);
    const words = [w("a", 1, "SPEAKER_00")];
    const pending = assign(words, metadata);
    await vi.advanceTimersByTimeAsync(4000);
    const out = await pending;
    expect(reads).toBe(3);
    expect(out.data).toBe(words);
    expect(out.success).toBe(success);
    expect(out.metadata).toEqual({ skipped: true, reason: "no channel volume data", trmRun, volumeSource: "none" });
    if (!success) {
      expect(out.error).toBe("[channel-based-speaker-assignment] TRM transcript requires channel volume data for speaker assignment (channel-volume-analysis must complete with non-empty RMS).");
    }
  });

  it("without a transcript id the words pass unchanged", async () => {
    const words = [w("a", 1)];
    const out = await new ChannelBasedSpeakerAssignmentStep().run(createStepInput(words, { stepId: "x" }));
    expect(out).toMatchObject({ success: true, data: words, metadata: { skipped: true, reason: "no transcript id" } });
  });
});

describe("speaker summary", () => {
  it("alternating labels give three segments, two speakers, and the first speaker two segments", async () => {
    const words = [w("Good", 0, "A"), w("morning.", 0.5, "A"), w("Yes.", 1.5, "B"), w("Sit", 3, "A")];
    const out = await new SpeakerSummaryStep().run(createStepInput(words, { stepId: "speaker-summary" }));
    const summary = out.metadata?.speakerSummary as { humanReadableTranscript: Fields; perSpeakerStats: Fields };
    expect(out.data).toBe(words);
    expect(summary.humanReadableTranscript).toEqual({
      segments: [
        { speaker: "A", start: 0, end: 1, text: "Good morning.", wordCount: 2 },
        { speaker: "B", start: 1.5, end: 2, text: "Yes.", wordCount: 1 },
        { speaker: "A", start: 3, end: 3.5, text: "Sit", wordCount: 1 },
      ],
      renderedText: "[0:1000] A: Good morning.\n\n[1500:2000] B: Yes.\n\n[3000:3500] A: Sit",
      speakerList: ["A", "B"],
      totalDuration: 3.5,
      totalWords: 4,
    });
    expect(summary.perSpeakerStats).toEqual({ A: { segmentCount: 2, wordCount: 3, speakingSeconds: 1.5 }, B: { segmentCount: 1, wordCount: 1, speakingSeconds: 0.5 } });
    expect(out.processingLog).toMatchObject({ stepName: "Speaker Summary", inputSpeakerCount: 2, outputSpeakerCount: 2, wordLevelModified: false });
  });

  it("missing labels group together under UNKNOWN; no words give an empty summary", async () => {
    const segments = groupWordsBySpeaker([w("a", 0), w("b", 1, undefined, { speaker: null })]);
    expect(segments).toEqual([{ speaker: "", start: 0, end: 1.5, text: "a b", wordCount: 2 }]);
    expect(renderTranscriptForLLM([])).toBe("");
    const out = await new SpeakerSummaryStep().run(createStepInput([], { stepId: "speaker-summary" }));
    expect((out.metadata?.speakerSummary as Fields).humanReadableTranscript).toEqual({ segments: [], renderedText: "", speakerList: [], totalDuration: 0, totalWords: 0 });
  });
});
