// What the editor's review panels read and write: the notes summary and its autosave, the start
// time and its detection's dismissal, the checkpoints, the alternative wordings, the matter panel's
// case columns, the channel settings and the session's completion.
// Each value is read from the row's owner or the review writer; each write goes through them.
import { useCallback, useEffect, useMemo, useSyncExternalStore } from "react";
import { DelayedWrite } from "./document/pendingWrites";
import { alternativesOf, type Checkpoint, checkpointsJson, parseCheckpointList, storedScheduledStart } from "./pageModel";
import type { MatterRowWrites } from "./review/matterIntel";
import type { EditorRow } from "./useEditorRow";

const SUMMARY_AUTOSAVE_MS = 800;

export function useReviewPanels(store: EditorRow) {
  const { review, rowWrites, storedId, transcript, firstRowApplied } = store;

  // ---- the notes' drafts live in the review writer, the page reads them ----
  const { sessionSummary, startTimeDetectionDismissed = false } = useSyncExternalStore(review.subscribe, () => review.values);
  const setSessionSummary = useCallback((summary: string | undefined) => review.setSessionSummary(summary), [review]);
  const summaryAutosave = useMemo(
    () => new DelayedWrite(() => review.write({}, { syncDocument: true, failureLog: "[tavik:fe] session summary autosave failed" }), SUMMARY_AUTOSAVE_MS),
    [review],
  );
  useEffect(() => {
    if (firstRowApplied && storedId) summaryAutosave.schedule();
  }, [sessionSummary, firstRowApplied, storedId, summaryAutosave]);
  // typed notes still waiting for the autosave are written when the page goes
  useEffect(() => () => void summaryAutosave.flush(), [summaryAutosave]);

  // ---- the review columns, as the owner's copy holds them ----
  const checkpointsText = transcript?.checkpointsJson;
  const checkpoints = useMemo(() => parseCheckpointList(checkpointsText), [checkpointsText]);
  const selectionHistoryText = transcript?.selectionHistoryJson;
  const alternatives = useMemo(() => alternativesOf(selectionHistoryText), [selectionHistoryText]);

  const setCheckpoints = useCallback(
    (next: Checkpoint[]) => void review.write({ checkpointsJson: checkpointsJson(next) }, { failureLog: "Failed to persist checkpoints" }),
    [review],
  );
  const setScheduledStartAt = useCallback((value: string | null) => void review.setScheduledStartAt(value), [review]);
  const dismissStartTimeDetection = useCallback(() => void review.dismissStartTimeDetection(), [review]);
  const markSessionComplete = useCallback(
    (proofPercent: number) =>
      review.write({ reviewerStatus: "proofread_complete", progressPercent: proofPercent }, { failureLog: "Mark session complete failed" }),
    [review],
  );
  /** The alternative wordings become the page's and the stored selection history (a failure is logged). */
  const storeAlternatives = useCallback(
    (list: unknown[]) => review.write({ selectionHistoryJson: JSON.stringify(list) }, { failureLog: "Failed to persist alternatives" }),
    [review],
  );
  /** The channel configuration (JSON text): the page's copy takes it first, then the store. */
  const writeChannelConfig = rowWrites.channelConfig;
  /** The matter panel's writes: the case metadata and the case title join the page's copy first. */
  const matterRowWrites = useMemo<MatterRowWrites>(
    () => ({
      caseMetadata: rowWrites.caseMetadata,
      caseTitle: (caseTitle) => review.write({ caseTitle }),
    }),
    [rowWrites, review],
  );
  /**
   * Rewrites the notes from the latest the page holds (so a later review write keeps the change),
   * syncs the package and takes the notes into the row; a refused write passes to the caller.
   */
  const writeNotes = useCallback(
    async (edit: (notesJson: string | null) => string) => {
      const current = review.currentRow.notesJson;
      await review.write({ notesJson: edit(typeof current === "string" ? current : null) }, { syncDocument: true });
    },
    [review],
  );

  return {
    sessionSummary,
    setSessionSummary,
    startTimeDetectionDismissed,
    dismissStartTimeDetection,
    checkpoints,
    setCheckpoints,
    scheduledStartAt: storedScheduledStart(transcript),
    setScheduledStartAt,
    alternatives,
    storeAlternatives,
    markSessionComplete,
    matterRowWrites,
    writeChannelConfig,
    writeNotes,
  };
}
