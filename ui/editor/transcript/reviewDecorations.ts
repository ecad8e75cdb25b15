// What the view reads from the row's step results: the word highlights of the high-severity
// review issues (with their summaries as the words' titles) and the timing-QA facts of the word
// timing card. Derived in memory; the reviewed marks of the session do not hide highlights.
import { buildReviewIssues, highSeveritySummariesByWordIndex, highSeverityWordIndices, type WordTimingQaSummary, wordTimingQaSummary } from "../review/reviewIssues";

export interface ViewReviewDecorations {
  qaIssueWordIndices: ReadonlySet<number>;
  qaIssueSummariesByWordIndex: ReadonlyMap<number, string>;
  timingQa: WordTimingQaSummary;
}

/** Word ranges are kept to the transcript's `wordCount` words. */
export function viewReviewDecorations(stepResultsRaw: unknown, wordCount: number): ViewReviewDecorations {
  const { issues } = buildReviewIssues(stepResultsRaw);
  return {
    qaIssueWordIndices: highSeverityWordIndices(issues, wordCount),
    qaIssueSummariesByWordIndex: highSeveritySummariesByWordIndex(issues, wordCount),
    timingQa: wordTimingQaSummary(stepResultsRaw, wordCount),
  };
}
