// What "recipe.stepOutcome" tells about a finished step: a few keys of its output metadata,
// chosen per step. Keys of the named steps are always present, even when their value is not.
type Fields = Record<string, unknown>;

/** Summary key → source key in the step's metadata. */
const SUMMARY_KEYS: Record<string, Record<string, string>> = {
  "multi-trm-channel-chunker": same("splitStrategy", "trmCount", "concatCompatible", "singleTrackGeneric"),
  "channel-volume-analysis": same("rmsMode", "channelCount", "activeChannelCount", "activeChannels"),
  "channel-based-speaker-assignment": same(
    "speakerStrategy",
    "speakerDistribution",
    "activeChannelCount",
    "distinctDiarizationSpeakers",
    "diarizationLabelsPreserved",
    "skipped",
    "reason",
  ),
  "word-timing-qa": same("timingQaScore", "timingQaIssueCount", "timingQaHighCount", "timingQaSpanCount", "timingQaSkipped"),
  "forced-word-alignment": same("forcedAlignSpansAttempted", "forcedAlignSpansFixed", "proportionalSpansFixed", "forcedAlignSkipped"),
  "transcript-sanity-check": same("sanityCheckScore", "sanityCheckIssueCount", "sanityCheckHighCount", "sanityCheckPassed", "sanityCheckSkipped"),
  "transcript-segment-cleanup": {
    removedBreakTokens: "segmentCleanupRemovedBreakTokens",
    mergedBoundaries: "segmentCleanupMergedBoundaries",
    addedBoundaries: "segmentCleanupAddedBoundaries",
    inputWordCount: "segmentCleanupInputWordCount",
    outputWordCount: "segmentCleanupOutputWordCount",
  },
};

function same(...keys: string[]): Record<string, string> {
  return Object.fromEntries(keys.map((key) => [key, key]));
}

const isFields = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);

export function summarizeStepOutcomeMetadata(stepId: string, metadata: unknown): Fields | undefined {
  if (!isFields(metadata)) return undefined;
  const keys = SUMMARY_KEYS[stepId];
  if (keys) return Object.fromEntries(Object.entries(keys).map(([key, source]) => [key, metadata[source]]));
  if (metadata.skipped === undefined && metadata.reason === undefined) return undefined;
  return { skipped: metadata.skipped, reason: metadata.reason };
}
