// The review queue as a collapsible box: open issues with "Jump" and "Done", the listened share,
// and the button that closes the proofreading session.
import { useState } from "react";
import { formatClock } from "../document/formatters";
import { issueRowText, openIssuesOf } from "./reviewIssueText";
import type { ReviewIssue } from "./reviewIssues";

export interface ReviewIssuesPanelProps {
  issues: readonly ReviewIssue[];
  reviewedIds: ReadonlySet<string>;
  onMarkReviewed: (id: string) => void;
  onJumpToIssue: (issue: ReviewIssue) => void;
  onOpenChange?: (open: boolean) => void;
  defaultOpen?: boolean;
  /** Held by the caller when given (it then follows `onOpenChange`). */
  open?: boolean;
  proofPercent?: number;
  onMarkSessionComplete?: () => void;
  sessionCompleteBusy?: boolean;
}

const SEVERITY_CLASS: Record<string, string> = {
  high: "border-red-500 bg-red-500/10",
  medium: "border-amber-500 bg-amber-500/10",
  low: "border-border bg-muted/40",
};

export function ReviewIssuesPanel(props: ReviewIssuesPanelProps) {
  const [own, setOwn] = useState(props.defaultOpen ?? true);
  const open = props.open ?? own;
  const openIssues = openIssuesOf(props.issues, props.reviewedIds);
  const toggle = () => {
    setOwn(!open);
    props.onOpenChange?.(!open);
  };
  return (
    <div className="rounded-md border border-border text-sm" data-review-issues-panel>
      <button type="button" className="flex w-full items-center gap-1 px-2 py-1 text-left" aria-expanded={open} onClick={toggle}>
        <span aria-hidden="true">{open ? "▾" : "▸"}</span>
        <span aria-hidden="true" className={openIssues.length ? "text-red-500" : "text-green-500"}>
          ●
        </span>
        <span className="font-semibold">Review issues</span>
        {typeof props.proofPercent === "number" && <span className="text-muted-foreground">· Listened {props.proofPercent}%</span>}
        <span className="ml-auto rounded-full bg-muted px-1.5 text-xs" data-review-issues-badge>
          {openIssues.length ? `${openIssues.length} open` : "None open"}
        </span>
      </button>
      {open && (
        <div className="space-y-1 px-2 pb-2">
          {openIssues.length === 0 ? (
            <p className="text-muted-foreground">No open pipeline issues. Keep listening along with the audio to confirm the text.</p>
          ) : (
            <ul className="max-h-56 space-y-1 overflow-y-auto">
              {openIssues.map((issue) => {
                const row = issueRowText(issue, formatClock);
                return (
                  <li key={issue.id} className={`flex items-center gap-1 rounded border px-1 py-0.5 ${SEVERITY_CLASS[issue.severity] ?? SEVERITY_CLASS.low}`} data-review-issue={issue.id}>
                    <span className="shrink-0 text-xs font-semibold">{row.source}</span>
                    <span className="shrink-0 text-xs">{row.time}</span>
                    <span className="min-w-0 grow truncate text-xs" title={issue.detail}>
                      {row.text}
                    </span>
                    <button type="button" className="shrink-0 rounded border border-border px-1 text-xs" onClick={() => props.onJumpToIssue(issue)}>
                      Jump
                    </button>
                    <button
                      type="button"
                      className="shrink-0 rounded border border-border px-1 text-xs"
                      title="Mark reviewed (hide from queue)"
                      onClick={() => props.onMarkReviewed(issue.id)}
                    >
                      Done
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
          {props.onMarkSessionComplete && (
            <button
              type="button"
              className="w-full rounded border border-border px-2 py-1 disabled:opacity-50"
              disabled={props.sessionCompleteBusy}
              onClick={props.onMarkSessionComplete}
            >
              {props.sessionCompleteBusy ? "Saving…" : "Mark proofreading session complete"}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
