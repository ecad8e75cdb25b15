// "]" and "[" outside text fields step to the next and previous review issue.
import { useEffect } from "react";
import { isTextEntryFocused } from "../../common/textEntry";
import { useAudioSyncStable } from "../audio/AudioSyncProvider";
import { issueKeyDirection } from "./issueCursor";
import type { ReviewQueueState } from "./useReviewQueue";

export function ReviewIssueKeys({ stepIssue }: { stepIssue: ReviewQueueState["stepIssue"] }) {
  const { seek } = useAudioSyncStable();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const direction = issueKeyDirection(event);
      if (!direction || isTextEntryFocused(event.target as HTMLElement | null)) return;
      const issue = stepIssue(direction);
      if (!issue) return;
      event.preventDefault();
      seek(issue.startSec, "review-issue");
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [seek, stepIssue]);
  return null;
}
