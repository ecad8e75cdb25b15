// The page's transcript body: the word editor view over the page's words, with the page's
// preferences, speech scan, mix peaks and channel list, the speaker rename, the row's step
// results and the word timing card's inputs, and the saving of listened confirmations.
import { useEffect, useMemo } from "react";
import { isInsideShell } from "../client";
import { useAudioSyncStable } from "./audio/AudioSyncProvider";
import { buildSpeakerParagraphs } from "./document/paragraphs";
import type { ChannelLabelEntry } from "./document/speakerLabels";
import { TranscriptBody } from "./body/TranscriptBody";
import { onSpeakerRenameFromTranscript } from "./renameFromTranscript";
import { buildPipelineDiagnostics } from "./review/stepReaders";
import { UnifiedTranscriptView } from "./transcript/UnifiedTranscriptView";
import type { TranscriptEditorState } from "./useTranscriptEditor";

export interface TranscriptViewProps {
  editor: TranscriptEditorState;
  /** The page's channel list, or the stored one while the mixer has not filled it (entries keep their other fields). */
  channelConfig: readonly ChannelLabelEntry[];
  /** Channels whose words show; absent for all (the mixer's list is not filled yet). */
  enabledChannelIndices?: readonly number[];
  /** A rename from the transcript renamed channels of the list. */
  onChannelConfigChange(next: ChannelLabelEntry[], options?: { keepWords?: boolean }): void;
  /** The channels' live levels as the mixer last reported them (the playhead's channel hint while playing). */
  liveLevels: { current: readonly number[] | null };
  commandPaletteOpen?: boolean;
  /** The opening anchors panel covers the page: the editing tour waits until it closes. */
  openingAnchorsOpen?: boolean;
}

export function TranscriptView({ editor, channelConfig, enabledChannelIndices, onChannelConfigChange, liveLevels, commandPaletteOpen, openingAnchorsOpen }: TranscriptViewProps) {
  const words = editor.record.words;
  const renameContext = {
    words,
    channelConfig,
    commitEdit: editor.commitEdit,
    setChannelConfig: (next: ChannelLabelEntry[]) => {
      onChannelConfigChange(next, { keepWords: true });
      // stored at once, through the row's owner
      editor.writeChannelConfig(JSON.stringify(next)).catch((error) => console.warn("[tavik:fe] channel configuration save failed", error));
    },
  };
  const paragraphs = useMemo(() => buildSpeakerParagraphs(words, channelConfig), [words, channelConfig]);
  const enabled = useMemo(() => (enabledChannelIndices ? new Set(enabledChannelIndices) : null), [enabledChannelIndices]);
  const channelLabels = useMemo(() => {
    const out: (string | undefined)[] = [];
    for (const c of channelConfig) out[c.index] = c.label?.trim() || undefined;
    return out;
  }, [channelConfig]);
  const { keepConfirmations, flushConfirmations } = editor;
  // what was confirmed by listening is saved when playback stops
  const { isPlaying } = useAudioSyncStable();
  useEffect(() => {
    if (!isPlaying) void flushConfirmations();
  }, [isPlaying, flushConfirmations]);
  const prefs = editor.preferences;
  const stepResults = editor.transcript?.stepResults;
  const pipelineDiagnostics = useMemo(() => (prefs.showWordTimings ? buildPipelineDiagnostics(words, stepResults) : undefined), [prefs.showWordTimings, words, stepResults]);
  return (
    <div className="mt-4" data-transcript-body data-browser-sample={editor.sample ? "" : undefined}>
      <TranscriptBody channelVolumeSeries={editor.channelVolumeSeries} durationSec={editor.volumeHintDurationSec} liveLevels={liveLevels}>
        {(body) => (
          <UnifiedTranscriptView
            words={words}
            setLocalWords={keepConfirmations}
            commitEdit={editor.commitEdit}
            journalTyping={editor.journalTyping}
            speakerParagraphs={paragraphs}
            enabledChannelIndices={enabled}
            peaks={editor.mixPeaks}
            channelLabels={channelLabels}
            onSpeakerRenameFromTranscript={(request) => onSpeakerRenameFromTranscript(request, renameContext)}
            listenTrailEnabled={prefs.listenTrailEnabled}
            listenTrailAutoConfirm={prefs.listenTrailAutoConfirm}
            linkWaveformToVisibleTranscript={prefs.linkWaveformToVisibleTranscript}
            doubleSpacePlayPauseInEdit={prefs.doubleSpacePlayPauseInEdit}
            timeLinearLayoutEnabled={prefs.timeLinearLayoutEnabled}
            speechSegments={editor.activityAnalysis?.speechSegments}
            silencePeriods={editor.activityAnalysis?.silencePeriods}
            onWordClick={body.onWordClick}
            playheadChannelHint={body.playheadChannelHint}
            commandPaletteOpen={commandPaletteOpen}
            stepResultsRaw={stepResults}
            showWordTimings={prefs.showWordTimings}
            pipelineDiagnostics={pipelineDiagnostics}
            channelVolumeSeries={editor.channelVolumeSeries ?? undefined}
            volumeHintDurationSec={editor.volumeHintDurationSec}
            proofreaderEditTourAutoStart={!editor.sample && !openingAnchorsOpen && isInsideShell() && words.length > 0}
          />
        )}
      </TranscriptBody>
    </div>
  );
}
