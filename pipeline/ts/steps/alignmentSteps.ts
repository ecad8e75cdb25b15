// The two repair steps after the timing QA: "speech-guided-retime" hands the words out to the
// recording's speech segments and re-times the segments recognition did not time, and
// "forced-word-alignment" repairs the QA's and the retime's doubtful spans with the forced aligner.
import { createStepOutput, type RecipeStep, type StepInput, type WordJson } from "../model/records";
import { invokeAlignWordSpan, probeAlignerAvailable } from "../timing/aligner";
import { runForcedAlignOnSpans } from "../timing/forcedAlign";
import { runVolumeGuidedAlignment } from "../timing/retime";
import type { Severity, TimingSpan } from "../timing/timingChecks";
import { resolveTimingContextAsync } from "../timing/timingContext";
import { isGoldenRunMetadata, readSettingsOrEmpty, wordsOf } from "./stepContext";

type Fields = Record<string, unknown>;

const REPAIRED_UNCERTAINTY_KINDS = new Set(["speech_token_mismatch", "no_speech_for_words", "aligner_failed"]);
const SEVERITIES = new Set<unknown>(["low", "medium", "high"]);
const isFields = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);
const isSeverity = (value: unknown): value is Severity => SEVERITIES.has(value);

/** The context's duration, else the last word's end: with neither, the words keep their own time range. */
function knownDuration(contextDuration: number, words: readonly WordJson[]): number {
  if (contextDuration > 0) return contextDuration;
  const lastEnd = words[words.length - 1]?.end;
  return typeof lastEnd === "number" && lastEnd > 0 ? lastEnd : 1;
}

/** @public */
export class SpeechGuidedRetimeStep implements RecipeStep {
  id = "speech-guided-retime";
  name = "Speech-Guided Retime";
  inputType = "WordJsonArray";
  outputType = "WordJsonArray";
  ui = { label: "Speech Retime", colorClass: "bg-teal-700" };

  async run(input: StepInput) {
    const words = wordsOf(input);
    const ids = { stepId: this.id, executionId: input.executionId };
    const skip = (reason: string) => createStepOutput(words, { ...ids, metadata: { speechGuidedRetimeSkipped: true, speechGuidedRetimeReason: reason } });
    if ((await readSettingsOrEmpty()).enableSpeechGuidedRetime === false) return skip("disabled in settings");
    if (words.length === 0) return skip("no words");
    const ctx = await resolveTimingContextAsync(input.metadata, input.executionId);
    if ((ctx.activityAnalysis?.activityIntervals.length ?? 0) === 0 && !ctx.channelVolumeData) return skip("no VAD or RMS data");
    const alignerAvailable = !isGoldenRunMetadata(input.metadata) && (await probeAlignerAvailable());
    const audioPath = ctx.allMixPath || ctx.channelPaths[0];
    const anchoredWordIndices = new Set(words.flatMap((w, i) => (w.tokenOrigin === "whisperx" || w.tokenOrigin === "aligned" ? [i] : [])));
    const result = await runVolumeGuidedAlignment({
      words,
      durationSec: knownDuration(ctx.totalDurationSec, words),
      activityAnalysis: ctx.activityAnalysis,
      channelVolumeData: ctx.channelVolumeData,
      audioPath,
      anchoredWordIndices,
      invokeAlign: alignerAvailable && audioPath ? invokeAlignWordSpan : null,
    });
    return createStepOutput(result.words, {
      ...ids,
      metadata: {
        speechGuidedRetimeUncertainties: result.uncertainties,
        speechGuidedRetimeSummary: result.methodSummary,
        alignmentUncertainties: result.uncertainties,
      },
    });
  }
}

/** The retime's repairable uncertainties as spans, then the QA's spans; a repeated index range is dropped. */
export function candidateRepairSpans(metadata: Fields): TimingSpan[] {
  const uncertainties = Array.isArray(metadata.alignmentUncertainties)
    ? metadata.alignmentUncertainties
    : Array.isArray(metadata.speechGuidedRetimeUncertainties)
      ? metadata.speechGuidedRetimeUncertainties
      : [];
  const fromRetime = uncertainties
    .filter((u): u is Fields => isFields(u) && REPAIRED_UNCERTAINTY_KINDS.has(String(u.kind)) && typeof u.wordStartIdx === "number" && typeof u.wordEndIdx === "number" && isSeverity(u.severity))
    .map((u) => ({
      startIdx: u.wordStartIdx as number,
      endIdx: u.wordEndIdx as number,
      startSec: typeof u.startSec === "number" ? u.startSec : 0,
      endSec: typeof u.endSec === "number" ? u.endSec : 0,
      maxSeverity: u.severity as Severity,
      kinds: [String(u.kind)],
    }));
  const fromQa = (Array.isArray(metadata.timingQaSpans) ? metadata.timingQaSpans : []).filter(
    (s): s is TimingSpan => isFields(s) && typeof s.startIdx === "number" && typeof s.endIdx === "number" && isSeverity(s.maxSeverity),
  );
  const seen = new Set<string>();
  return [...fromRetime, ...fromQa].filter((span) => {
    const key = `${span.startIdx}:${span.endIdx}`;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

/** @public */
export class ForcedWordAlignmentStep implements RecipeStep {
  id = "forced-word-alignment";
  name = "Forced Word Alignment";
  inputType = "WordJsonArray";
  outputType = "WordJsonArray";
  ui = { label: "Word Align", colorClass: "bg-violet-700" };

  async run(input: StepInput) {
    const words = wordsOf(input);
    const metadata = input.metadata ?? {};
    const ids = { stepId: this.id, executionId: input.executionId };
    const skip = (reason: string) => createStepOutput(words, { ...ids, metadata: { forcedAlignSkipped: true, forcedAlignReason: reason } });
    if ((await readSettingsOrEmpty()).enableForcedWordAlignment === false) return skip("disabled");
    if (words.length === 0) return skip("no words");
    const spans = candidateRepairSpans(metadata);
    if (spans.length === 0) return skip("no timing QA spans");
    const goldenSkipForcedAlign = isGoldenRunMetadata(metadata) && !metadata.goldenForceAlign;
    const alignerAvailable = !goldenSkipForcedAlign && (await probeAlignerAvailable());
    const ctx = await resolveTimingContextAsync(metadata, input.executionId);
    const result = await runForcedAlignOnSpans({
      words,
      spans,
      ctx,
      minSeverity: isSeverity(metadata.forcedAlignMinSeverity) ? metadata.forcedAlignMinSeverity : "medium",
      maxSpans: typeof metadata.forcedAlignMaxSpansPerRun === "number" && metadata.forcedAlignMaxSpansPerRun > 0 ? metadata.forcedAlignMaxSpansPerRun : 40,
      invokeAlign: alignerAvailable ? invokeAlignWordSpan : null,
      goldenSkipForcedAlign,
    });
    return createStepOutput(result.words, {
      ...ids,
      metadata: {
        forcedAlignSpansAttempted: result.forcedAlignSpansAttempted,
        forcedAlignSpansFixed: result.forcedAlignSpansFixed,
        proportionalSpansFixed: result.proportionalSpansFixed,
        forcedAlignSkipped: result.forcedAlignSkipped,
        forcedAlignReason: result.forcedAlignReason,
        forcedAlignSpanResults: result.spanResults,
      },
    });
  }
}
