// The editor page's state for one transcript, put together from hooks with one concern each: the
// row and its drafts (`useEditorRow`, the page's store), what plays and draws (`usePlaybackAndPeaks`),
// what is worked out on open (`useAnalysisOnOpen`) and the review panels' values and writes
// (`useReviewPanels`); here the preferences, the polling while work runs elsewhere and the start
// of a transcription. The page mounts it once per transcript id (keyed), so all of it starts afresh.
import { useCallback, useEffect, useMemo, useState } from "react";
import { showNotice } from "../common/pageNotice";
import { failureText } from "../common/failureText";
import { isPipelineInProgress } from "../zevuzoreduz/listModel";
import { startTranscription } from "./pageLoads";
import { awaitingBackgroundAudio, currentStepLabel, zevuzoreduZaveStatusLine } from "./pageModel";
import { useAnalysisOnOpen } from "./useAnalysisOnOpen";
import { useEditorPreferences } from "./useEditorPreferences";
import { useEditorRow } from "./useEditorRow";
import { usePlaybackAndPeaks } from "./usePlaybackAndPeaks";
import { useReviewPanels } from "./useReviewPanels";

export interface EditorRouteState {
  audioFirstSetup?: boolean;
  pendingTextPath?: string;
}

const POLL_MS = 2000;

export function useTranscriptEditor(transcriptId: string, routeState: EditorRouteState | null) {
  const store = useEditorRow(transcriptId);
  const { transcript, sample, owner, words, status, rowWrites, reloadRow, firstRowApplied } = store;
  const playback = usePlaybackAndPeaks(store, words);
  const analysis = useAnalysisOnOpen(store, words, playback);
  const reviewPanels = useReviewPanels(store);
  const preferences = useEditorPreferences(!!routeState?.audioFirstSetup);
  // the page's own working state, which no column holds
  const [selections, setSelections] = useState<unknown[]>([]);
  const [playbackRate, setPlaybackRate] = useState(1);
  const [activityLabel, setActivityLabel] = useState<string | null>(null);
  const { checkpoints, scheduledStartAt } = reviewPanels;
  const record = useMemo(() => ({ words, checkpoints, selections, scheduledStartAt, playbackRate }), [words, checkpoints, selections, scheduledStartAt, playbackRate]);
  const { primaryAudioPath, channelFiles, mixPeaks } = playback;

  // ---- polling while work runs elsewhere ----
  const isProcessing = transcript ? isPipelineInProgress(transcript) : false;
  const polling = !sample && !!transcript && (isProcessing || awaitingBackgroundAudio(transcript, channelFiles, mixPeaks));
  const rowStatus = transcript?.status;
  useEffect(() => {
    if (!polling) return;
    const timer = setInterval(() => {
      reloadRow().catch(() => {});
    }, POLL_MS);
    return () => clearInterval(timer);
  }, [polling, rowStatus, reloadRow]);

  const transcribe = useCallback(async () => {
    if (!firstRowApplied || sample) return;
    setActivityLabel("Starting transcription");
    try {
      await startTranscription(owner.row, primaryAudioPath, rowWrites, reloadRow);
    } catch (error) {
      console.error("Failed to start transcription from setup panel", error);
      showNotice(failureText(error, "Failed to start transcription"), "error");
    } finally {
      setActivityLabel(null);
    }
  }, [firstRowApplied, sample, owner, primaryAudioPath, rowWrites, reloadRow]);

  return {
    transcriptId,
    sample,
    transcript,
    loading: store.loading,
    loadError: store.loadError,
    record,
    reloadRow,
    setPlaybackRate,
    ...playback,
    ...analysis,
    ...reviewPanels,
    currentStepLabel: currentStepLabel(transcript),
    isProcessing,
    status,
    statusLine: zevuzoreduZaveStatusLine(status),
    /** Set when typing journalled before a crash was recovered on this open. */
    recoveredNotice: store.recoveredNotice,
    dismissRecoveredNotice: store.dismissRecoveredNotice,
    ...preferences,
    // a text handed over by the import waits for the binding dialog while there are no words
    bindTextPath: routeState?.pendingTextPath && primaryAudioPath && words.length === 0 ? routeState.pendingTextPath : undefined,
    activityLabel,
    setActivityLabel,
    ...store.wordWrites,
    /** The edit history, which consumes every change of the words from the store. */
    history: store.history,
    setSelections,
    /** Single columns (status, duration, failure, speech analysis), through the row's owner. */
    rowWrites,
    transcribe,
  };
}

export type TranscriptEditorState = ReturnType<typeof useTranscriptEditor>;
