// The page's review queue for one transcript: the open issues, the session's reviewed marks (read
// when the transcript opens, saved after each "Done"), the listened share and the issue cursor.
import { useCallback, useMemo, useRef, useState } from "react";
import type { Transcript } from "../../client";
import { parseNotesJson } from "../../alignment/notes";
import { nextIssueStep, previousIssueStep } from "./issueCursor";
import { buildReviewIssues, listenedPercent, readReviewedIssueIds, saveReviewedIssueIds, type ReviewIssue } from "./reviewIssues";

function textImportUncertainties(row: Transcript | null): unknown[] {
  const notes = parseNotesJson((row?.notesJson ?? row?.notes_json) as string | null | undefined);
  const textImport = notes.textImport as { uncertainties?: unknown } | undefined;
  return Array.isArray(textImport?.uncertainties) ? textImport.uncertainties : [];
}

export function useReviewQueue(storedId: string | null, row: Transcript | null, words: readonly { confirmed?: boolean }[]) {
  const [reviewedIds, setReviewedIds] = useState<ReadonlySet<string>>(() => readReviewedIssueIds(storedId));
  const cursor = useRef(0);
  const queue = useMemo(
    () => buildReviewIssues(row?.stepResults, row?.chunkProgress, textImportUncertainties(row), reviewedIds),
    [row, reviewedIds],
  );
  const proofPercent = useMemo(() => listenedPercent(words), [words]);

  const markReviewed = useCallback(
    (id: string) => {
      setReviewedIds((current) => {
        const next = new Set(current).add(id);
        if (storedId) saveReviewedIssueIds(storedId, next);
        return next;
      });
    },
    [storedId],
  );

  const issues = queue.issues;
  /** The issue "]" or "[" lands on, moving the cursor; null without issues. */
  const stepIssue = useCallback(
    (direction: "next" | "previous"): ReviewIssue | null => {
      const step = (direction === "next" ? nextIssueStep : previousIssueStep)(cursor.current, issues.length);
      if (!step) return null;
      cursor.current = step.cursor;
      return issues[step.target];
    },
    [issues],
  );

  return { ...queue, reviewedIds, markReviewed, proofPercent, stepIssue };
}

export type ReviewQueueState = ReturnType<typeof useReviewQueue>;
