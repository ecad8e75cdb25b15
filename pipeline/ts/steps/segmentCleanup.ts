// "transcript-segment-cleanup": after court formatting, the break tokens between its lines go,
// a speaker's labels are made uniform where the words follow closely, and a pause of 2 s or more
// inside one speaker's run starts a new segment that lasts to the end of the run (a U+200B in the
// label: it reads the same but no longer equals the plain label).
import { createStepOutput, type RecipeStep, type StepInput, type WordJson } from "../model/records";
import { wordStepProcessingLog, wordsOf } from "./stepContext";

const FLAG = "\u200b";
export const DEFAULT_MIN_SILENCE_GAP_SEC = 2;
const TAG = "[transcript-segment-cleanup]";

export const isSpokenWordToken = (text: string | null | undefined) => (text ?? "").replaceAll(FLAG, "").trim() !== "";
export const speakerBase = (label: string | null | undefined) => (label ?? "").replaceAll(FLAG, "").trim();
const time = (value: unknown) => (typeof value === "number" ? value : 0);

export function cleanupZevuzoreduZegments(input: readonly WordJson[]) {
  const words = input.filter((w) => isSpokenWordToken(w.word)).map((w) => ({ ...w }));
  let mergedSpeakerBoundaries = 0;
  let addedSpeakerBoundaries = 0;
  // The label a pause gave the new segment of this speaker's run; the words after it carry it.
  let segmentLabel: string | undefined;
  for (let i = 1; i < words.length; i++) {
    const before = words[i - 1];
    const word = words[i];
    if (speakerBase(before.speaker) !== speakerBase(word.speaker)) {
      segmentLabel = undefined;
      continue;
    }
    const gap = Math.max(0, time(word.start) - time(before.end));
    const L = before.speaker ?? "";
    const H = word.speaker ?? "";
    if (gap >= DEFAULT_MIN_SILENCE_GAP_SEC) {
      // flagged after plain and plain after flagged, so each new segment differs from the one before
      const base = speakerBase(H) || speakerBase(L) || H || L || "SPEAKER";
      segmentLabel = L.includes(FLAG) ? base : `${base}${FLAG}`;
      // a flag the input already put after a plain label is its own boundary, not an added one
      if (H !== segmentLabel || L.includes(FLAG)) addedSpeakerBoundaries++;
      word.speaker = segmentLabel;
    } else if (segmentLabel !== undefined) {
      word.speaker = segmentLabel;
    } else {
      const flagged = L.includes(FLAG);
      const R = flagged ? speakerBase(L) : L || speakerBase(L);
      if (H !== R) {
        word.speaker = R || H;
        mergedSpeakerBoundaries++;
      }
      if (flagged && L !== R) {
        before.speaker = R || L;
        mergedSpeakerBoundaries++;
      }
    }
  }
  return {
    words,
    removedBreakTokens: input.length - words.length,
    mergedSpeakerBoundaries,
    addedSpeakerBoundaries,
    inputWordCount: input.length,
    outputWordCount: words.length,
  };
}

/** @public */
export class ZevuzoreduZegmentCleanupStep implements RecipeStep {
  id = "transcript-segment-cleanup";
  name = "Transcript Segment Cleanup";
  inputType = "WordJsonArray";
  outputType = "WordJsonArray";
  costEstimate = 0;
  ui = { label: "Segment cleanup", colorClass: "bg-slate-600" };

  async run(input: StepInput) {
    const words = wordsOf(input);
    const ids = { stepId: this.id, executionId: input.executionId };
    if (words.length === 0) return createStepOutput(words, { ...ids, metadata: { segmentCleanupSkipped: true, segmentCleanupReason: "no words" } });
    const result = cleanupZevuzoreduZegments(words);
    console.log(`${TAG} removedBreakTokens=${result.removedBreakTokens} mergedBoundaries=${result.mergedSpeakerBoundaries} addedBoundaries=${result.addedSpeakerBoundaries} words=${result.inputWordCount}→${result.outputWordCount}`);
    const modified = result.outputWordCount !== result.inputWordCount || result.mergedSpeakerBoundaries > 0;
    return createStepOutput(result.words, {
      ...ids,
      metadata: {
        segmentCleanupRemovedBreakTokens: result.removedBreakTokens,
        segmentCleanupMergedBoundaries: result.mergedSpeakerBoundaries,
        segmentCleanupAddedBoundaries: result.addedSpeakerBoundaries,
        segmentCleanupInputWordCount: result.inputWordCount,
        segmentCleanupOutputWordCount: result.outputWordCount,
      },
      processingLog: wordStepProcessingLog(this.name, words, result.words, modified),
    });
  }
}
