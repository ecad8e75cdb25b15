// What the view reads from the row's step results: the word highlights of the high-severity
// review issues (with their summaries as the words' titles) and the timing-QA facts of the word
// timing card. Derived in memory; the reviewed marks of the session do not hide highlights.
import { buildReviewIssues, highSeveritySummariesByWordIndex, highSeverityWordIndices, type WordTimingQaSummary, wordTimingQaSummary } from "../review/reviewIssues";

export interface ViewReviewDecorations {
  qaIssueWordIndices: ReadonlySet<number>;
  qaIssueSummariesByWordIndex: ReadonlyMap<number, string>;
  timingQa: WordTimingQaSummary;
}

export function viewReviewDecorations(stepResultsRaw: unknown): ViewReviewDecorations {
  const { issues } = buildReviewIssues(stepResultsRaw);
  return {
    qaIssueWordIndices: highSeverityWordIndices(issues),
    qaIssueSummariesByWordIndex: highSeveritySummariesByWordIndex(issues),
    timingQa: wordTimingQaSummary(stepResultsRaw),
  };
}
