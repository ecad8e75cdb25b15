// What surrounds the transcript body on the page: the job checks banner over it, and around it the
// right-click and Format menus with the suggested speaker split (whose preview the page plays).
import { type ReactNode, useMemo } from "react";
import type { useSelectionPreview } from "./audio/useSelectionPreview";
import { TranscriptContextMenu, type TranscriptContextMenuProps } from "./contextMenu/TranscriptContextMenu";
import { speakerSummarySegments } from "./document/speakerLabels";
import { JobWarningsBanner } from "./review/JobWarningsBanner";
import { useJobWarnings } from "./review/useJobWarnings";
import { SuggestedSplitBar } from "./segments/SuggestedSplitBar";
import { useEditModeBarShown } from "./transcript/EditModeBar";
import type { TranscriptEditorState } from "./useTranscriptEditor";

/** The page's job checks; hidden in setup mode and while the edit-mode bar shows. */
export function PageJobWarnings(props: { editor: TranscriptEditorState; onOpenReviewIssues(): void; setupMode: boolean }) {
  const { editor } = props;
  const jobs = useJobWarnings(editor.sample ? null : editor.transcriptId, editor.transcript, editor.record.words.length, editor.effectiveDurationSec);
  const editModeBarShown = useEditModeBarShown();
  if (props.setupMode || editModeBarShown || jobs.dismissed || jobs.warnings.length === 0) return null;
  return <JobWarningsBanner warnings={jobs.warnings} requireAcknowledge={jobs.shouldAcknowledge} onOpenReviewIssues={props.onOpenReviewIssues} onDismiss={jobs.dismiss} />;
}

/** The page's selection actions the menu offers, and the split of the suggestion bar. @public */
export type TranscriptMenuActions = Omit<TranscriptContextMenuProps, "localWords" | "children" | "listenTrailEnabled" | "onOpenSelectionPreview"> & {
  onSplitAt(timeSec: number): void;
};

export interface TranscriptReviewAreaProps {
  editor: TranscriptEditorState;
  actions: TranscriptMenuActions;
  preview: Pick<ReturnType<typeof useSelectionPreview>, "open">;
  /** Setup mode shows the audio-ready panel in place of the body, without the split bar. */
  setupMode: boolean;
  children: ReactNode;
}

export function TranscriptReviewArea({ editor, actions, preview, setupMode, children }: TranscriptReviewAreaProps) {
  const row = editor.transcript;
  const words = editor.record.words;
  const segments = useMemo(() => speakerSummarySegments(row?.stepResults, words), [row?.stepResults, words]);
  const onSplitAt = actions.onSplitAt;
  return (
    <TranscriptContextMenu {...actions} localWords={words} listenTrailEnabled={editor.preferences.listenTrailEnabled} onOpenSelectionPreview={(r) => void preview.open(r)}>
      {!setupMode && segments.length >= 2 && <SuggestedSplitBar speakerSegments={segments} onSplitAt={onSplitAt} />}
      {children}
    </TranscriptContextMenu>
  );
}
