// The page's transcript body until the word editor view arrives: the speaker block rows as a
// plain list over the page's words, with the page's preferences, speech scan, mix peaks and
// channel list.
import { isInsideShell, updateTranscriptChannelConfig } from "../client";
import type { ChannelLabelEntry } from "./document/speakerLabels";
import { onSpeakerRenameFromTranscript } from "./renameFromTranscript";
import { SegmentRowList } from "./segments/SegmentRowList";
import type { TranscriptEditorState } from "./useTranscriptEditor";

export interface TranscriptRowsProps {
  editor: TranscriptEditorState;
  /** The page's channel list, or the stored one while the mixer has not filled it (entries keep their other fields). */
  channelConfig: readonly ChannelLabelEntry[];
  /** A rename from the transcript renamed channels of the list. */
  onChannelConfigChange(next: ChannelLabelEntry[]): void;
  /** Inside the desktop shell, outside setup mode: the editing tour may start by itself. */
  editTourAutoStart?: boolean;
}

export function TranscriptRows({ editor, channelConfig, onChannelConfigChange, editTourAutoStart }: TranscriptRowsProps) {
  const transcriptId = editor.sample ? null : editor.transcriptId;
  const renameContext = {
    transcriptId,
    words: editor.record.words,
    channelConfig,
    showWords: editor.onWordsChange,
    setChannelConfig: (next: ChannelLabelEntry[]) => {
      onChannelConfigChange(next);
      // stored at once: nothing else writes the channel list of the page yet
      if (transcriptId) updateTranscriptChannelConfig(transcriptId, JSON.stringify(next)).catch((error) => console.warn("[tavik:fe] channel configuration save failed", error));
    },
  };
  return (
    <div className="mt-4" data-browser-sample={editor.sample ? "" : undefined}>
      <SegmentRowList
        words={editor.record.words}
        channelConfig={channelConfig}
        applyWords={editor.saveWordsNow}
        onSpeakerRenameFromTranscript={(request) => onSpeakerRenameFromTranscript(request, renameContext)}
        listenTrailEnabled={editor.preferences.listenTrailEnabled}
        doubleSpacePlayPause={editor.preferences.doubleSpacePlayPauseInEdit}
        timeLinearLayout={editor.preferences.timeLinearLayoutEnabled}
        speechSegments={editor.activityAnalysis?.speechSegments}
        silencePeriods={editor.activityAnalysis?.silencePeriods}
        peaks={editor.mixPeaks}
        editTourAutoStart={editTourAutoStart && !editor.sample && isInsideShell()}
      />
    </div>
  );
}
