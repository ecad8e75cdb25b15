// The two checking steps near the end of the recipes: "word-timing-qa" against the recording's
// activity and channel levels, and "transcript-sanity-check" of the list's own structure.
// Neither changes the words.
import { createStepOutput, type RecipeStep, type StepInput } from "../model/records";
import { resolveTimingContextAsync } from "../timing/timingContext";
import { runWordTimingQa, runZevuzoreduZanityCheck, type TimingIssue } from "../timing/timingChecks";
import { readSettingsOrEmpty, wordStepProcessingLog, wordsOf } from "./stepContext";

const LISTED_ISSUES = 20;
const issueLine = (issue: TimingIssue) => `${issue.kind}: ${issue.detail}`.trim();

/** @public */
export class WordTimingQaStep implements RecipeStep {
  id = "word-timing-qa";
  name = "Word Timing QA";
  inputType = "WordJsonArray";
  outputType = "WordJsonArray";
  ui = { label: "Timing QA", colorClass: "bg-amber-700" };

  async run(input: StepInput) {
    const words = wordsOf(input);
    const ids = { stepId: this.id, executionId: input.executionId };
    const skip = (reason: string) => createStepOutput(words, { ...ids, metadata: { timingQaSkipped: true, timingQaReason: reason } });
    if ((await readSettingsOrEmpty()).enableWordTimingQa === false) return skip("disabled in settings");
    if (words.length === 0) return skip("no words");
    const ctx = await resolveTimingContextAsync(input.metadata, input.executionId);
    if (!ctx.channelVolumeData && !ctx.activityAnalysis) {
      console.warn("[word-timing-qa] No volume or activity data — skipping QA");
      return skip("no channel volume or activity analysis");
    }
    const qa = runWordTimingQa({
      words,
      channelVolumeData: ctx.channelVolumeData,
      activityAnalysis: ctx.activityAnalysis,
      overtalkRegions: ctx.overtalkRegions,
      totalDurationSec: ctx.totalDurationSec,
    });
    return createStepOutput(words, {
      ...ids,
      metadata: {
        timingQaIssues: qa.issues,
        timingQaSpans: qa.spans,
        timingQaScore: qa.timingQaScore,
        timingQaIssueCount: qa.issueCount,
        timingQaHighCount: qa.highCount,
        timingQaSpanCount: qa.spanCount,
      },
    });
  }
}

/** @public */
export class ZevuzoreduZanityCheckStep implements RecipeStep {
  id = "transcript-sanity-check";
  name = "Transcript Sanity Check";
  inputType = "WordJsonArray";
  outputType = "WordJsonArray";
  ui = { label: "Sanity check", colorClass: "bg-violet-700" };

  async run(input: StepInput) {
    const words = wordsOf(input);
    const ids = { stepId: this.id, executionId: input.executionId };
    const speechSegments = (await resolveTimingContextAsync(input.metadata, input.executionId)).activityAnalysis?.activityIntervals ?? [];
    const check = runZevuzoreduZanityCheck({ words, speechSegments });
    if (words.length === 0 && check.highCount === 0) {
      return createStepOutput(words, { ...ids, metadata: { sanityCheckSkipped: true, sanityCheckReason: "no words", sanityCheckScore: 100, sanityCheckPassed: true } });
    }
    const validationIssues = check.issues.filter((i) => i.severity === "high").slice(0, LISTED_ISSUES).map(issueLine);
    const warnings = check.issues.filter((i) => i.severity !== "high").slice(0, LISTED_ISSUES).map(issueLine);
    return createStepOutput(words, {
      ...ids,
      metadata: {
        sanityCheckIssues: check.issues,
        sanityCheckScore: check.sanityScore,
        sanityCheckIssueCount: check.issueCount,
        sanityCheckHighCount: check.highCount,
        sanityCheckMediumCount: check.mediumCount,
        sanityCheckLowCount: check.lowCount,
        sanityCheckSegmentCount: check.segmentCount,
        sanityCheckEmptySegmentCount: check.emptySegmentCount,
        sanityCheckPassed: check.highCount === 0,
      },
      processingLog: {
        ...wordStepProcessingLog(this.name, words, words),
        ...(validationIssues.length > 0 ? { validationIssues } : {}),
        ...(warnings.length > 0 ? { warnings } : {}),
      },
    });
  }
}
