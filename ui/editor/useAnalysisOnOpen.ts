// What the editor page works out when a transcript opens: the speech-activity scan (once per
// recording and visit, and again on the palette's request), the silences from the words and the
// scan, and the console's checks of the row, its chunks and its durations.
import { useCallback, useEffect, useEffectEvent, useMemo, useRef, useState } from "react";
import { formatVadMethodLabel, parseActivityAnalysisFromJson } from "../common/activityAnalysis";
import { auditProofreaderDuration, auditTranscriptPlaybackRow, logMultiTrmDiag } from "../common/multiTrmDurationDiag";
import { computeSilenceIntervalsFromVad, mergeSilenceIntervalSources } from "../common/silenceIntervals";
import { computeSilenceIntervalsFromWords } from "./audio/silence";
import type { EditorWord } from "./document/words";
import { activityScanNeeded, scanActivity } from "./pageLoads";
import { transcriptArtifactIssues } from "./pageModel";
import type { EditorRow } from "./useEditorRow";
import type { PlaybackAndPeaks } from "./usePlaybackAndPeaks";

export function useAnalysisOnOpen(store: EditorRow, words: readonly EditorWord[], playback: PlaybackAndPeaks) {
  const { transcript, sample, transcriptId, rowWrites } = store;
  const { primaryAudioPath, channelFiles, timeline, audioChunks, effectiveDurationSec } = playback;
  const hasRow = transcript !== null;
  const [activitySaveError, setActivitySaveError] = useState<string | null>(null);
  const activityText = transcript?.activityAnalysis ?? transcript?.activity_analysis;
  const activityAnalysis = useMemo(() => parseActivityAnalysisFromJson(activityText), [activityText]);
  const silenceIntervals = useMemo(
    () => mergeSilenceIntervalSources(computeSilenceIntervalsFromWords(words), computeSilenceIntervalsFromVad(activityAnalysis?.silencePeriods)),
    [words, activityAnalysis],
  );

  // ---- speech activity on open ----
  // once per recording and visit: a scan that finds nothing is not run again with each row
  const scannedOnOpen = useRef<string | null>(null);
  useEffect(() => {
    if (sample || !hasRow || !primaryAudioPath || !activityScanNeeded(activityAnalysis) || scannedOnOpen.current === primaryAudioPath) return;
    scannedOnOpen.current = primaryAudioPath;
    let current = true;
    scanActivity(primaryAudioPath, rowWrites)
      .then((scan) => {
        if (current) setActivitySaveError(scan.saveError);
      })
      .catch((error) => console.warn("[activity] speech scan on open failed", error));
    return () => {
      current = false;
    };
  }, [transcriptId, activityAnalysis, primaryAudioPath, hasRow, sample, rowWrites]);

  // the palette's re-scan: the same scan as on open, whatever is stored; a failure reaches the caller
  const rescanActivity = useCallback(async () => {
    if (sample || !primaryAudioPath) return;
    const scan = await scanActivity(primaryAudioPath, rowWrites);
    setActivitySaveError(scan.saveError);
  }, [sample, primaryAudioPath, rowWrites]);

  // ---- console diagnostics ----
  useEffect(() => {
    if (!transcript) return;
    const issues = transcriptArtifactIssues(transcript);
    if (issues.length > 0) console.warn("[tavik:fe] transcript artifact check", issues);
    else console.info("[tavik:fe] transcript artifact check ok", { hasFileUrl: !!transcript.fileUrl, hasMix: !!channelFiles.allMixPath, channelPathCount: channelFiles.channelPaths.length });
    auditTranscriptPlaybackRow("proofreader-open", transcript);
  }, [transcript, channelFiles]);
  useEffect(() => {
    const mix = timeline.mixChunks;
    const total = timeline.totalDurationSec;
    logMultiTrmDiag("proofreader-audio-chunks", {
      transcriptId,
      totalRows: audioChunks.length,
      mixChunkCount: mix.length,
      timelineSec: total,
      timelineMin: Math.round((total / 60) * 10) / 10,
      firstMixChunk: mix[0]?.filePath.split(/[\\/]/).pop() ?? null,
      lastMixChunkGlobalEndSec: mix[mix.length - 1]?.globalEndSec ?? null,
    });
  }, [audioChunks, timeline, transcriptId]);
  // the duration check runs when the chosen duration changes, with the other figures as they are then
  const auditDuration = useEffectEvent((chosenSec: number | undefined) => {
    if (!transcript) return;
    const channelPeakDurations = Object.fromEntries(Object.entries(playback.channelPeaks ?? {}).map(([k, p]) => [k, p?.duration]));
    auditProofreaderDuration(transcriptId, {
      chosenSec,
      timelineTotalDurationSec: timeline.totalDurationSec,
      transcriptDuration: transcript.duration ?? undefined,
      peaksDuration: playback.mixPeaks?.duration,
      channelPeakDurations,
      maxWordEndSec: words.reduce((m, w) => Math.max(m, w.end || 0), 0),
    });
  });
  useEffect(() => auditDuration(effectiveDurationSec), [effectiveDurationSec]);

  return {
    activityAnalysis,
    activitySaveError,
    rescanActivity,
    vadMethodLabel: formatVadMethodLabel(activityAnalysis?.scanMethod),
    silenceIntervals,
  };
}
