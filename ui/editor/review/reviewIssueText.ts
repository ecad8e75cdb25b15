// The texts of a review issue's row in the queue.
import type { ReviewIssue } from "./reviewIssues";

const SOURCE_LABELS: Record<string, string> = { sanity: "Sanity", timing: "Timing", align: "Align", chunk: "Chunk", format: "Format" };

export const openIssuesOf = (issues: readonly ReviewIssue[], reviewed: ReadonlySet<string>) => issues.filter((i) => !reviewed.has(i.id));

export function issueRowText(issue: ReviewIssue, clock: (t: number) => string) {
  const kind = issue.kind.replace(/_/g, " ");
  return {
    source: SOURCE_LABELS[issue.source] ?? issue.source,
    time: issue.endSec - issue.startSec > 0.05 ? `${clock(issue.startSec)} – ${clock(issue.endSec)}` : clock(issue.startSec),
    text: issue.detail ? `${kind} · ${issue.detail}` : kind,
  };
}

export const issueCountText = (n: number) => `${n} ${n === 1 ? "issue" : "issues"}`;
