// What surrounds the transcript body: the job checks banner, the suggested speaker split, the
// right-click and Format menus over the text, and the selection preview player.
import { type ReactNode, useMemo } from "react";
import { SelectionPreviewPlayer } from "./audio/SelectionPreviewPlayer";
import type { useSelectionPreview } from "./audio/useSelectionPreview";
import { TranscriptContextMenu, type TranscriptContextMenuProps } from "./contextMenu/TranscriptContextMenu";
import { speakerSummarySegments } from "./document/speakerLabels";
import { JobWarningsBanner } from "./review/JobWarningsBanner";
import { useJobWarnings } from "./review/useJobWarnings";
import { SuggestedSplitBar } from "./segments/SuggestedSplitBar";
import type { TranscriptEditorState } from "./useTranscriptEditor";

/** The page's selection actions the menu offers, and the split of the suggestion bar. @public */
export type TranscriptMenuActions = Omit<TranscriptContextMenuProps, "localWords" | "children" | "listenTrailEnabled" | "onOpenSelectionPreview"> & {
  onSplitAt?(timeSec: number): void;
};

export interface TranscriptReviewAreaProps {
  editor: TranscriptEditorState;
  actions?: TranscriptMenuActions;
  preview: ReturnType<typeof useSelectionPreview>;
  onOpenReviewIssues(): void;
  /** Setup mode shows the audio-ready panel: no banner, no split bar. */
  setupMode: boolean;
  /** The edit-mode bar is shown: no banner. */
  editModeBarShown?: boolean;
  children: ReactNode;
}

export function TranscriptReviewArea({ editor, actions, preview, onOpenReviewIssues, setupMode, editModeBarShown = false, children }: TranscriptReviewAreaProps) {
  const row = editor.transcript;
  const words = editor.record.words;
  const jobs = useJobWarnings(editor.sample ? null : editor.transcriptId, row, words.length, editor.effectiveDurationSec);
  const segments = useMemo(() => speakerSummarySegments(row?.stepResults, words), [row?.stepResults, words]);
  const onSplitAt = actions?.onSplitAt;
  return (
    <>
      {!setupMode && !editModeBarShown && !jobs.dismissed && jobs.warnings.length > 0 && (
        <JobWarningsBanner warnings={jobs.warnings} requireAcknowledge={jobs.shouldAcknowledge} onOpenReviewIssues={onOpenReviewIssues} onDismiss={jobs.dismiss} />
      )}
      {actions ? (
        <TranscriptContextMenu {...actions} localWords={words} listenTrailEnabled={editor.preferences.listenTrailEnabled} onOpenSelectionPreview={(r) => void preview.open(r)}>
          {!setupMode && onSplitAt && segments.length >= 2 && <SuggestedSplitBar speakerSegments={segments} onSplitAt={onSplitAt} />}
          {children}
        </TranscriptContextMenu>
      ) : (
        children
      )}
      {preview.preview && (
        <SelectionPreviewPlayer src={preview.preview.src} range={preview.preview.range} anchor={preview.preview.anchor} mixPeaks={preview.preview.mixPeaks} onClose={preview.close} />
      )}
    </>
  );
}
