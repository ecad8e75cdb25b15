// What the page's selection actions float over the editor: the alternative-wording toast and the
// selection realign tool.
import type { EditorWord } from "../document/words";
import { RealignSelectionTool } from "../realign/RealignSelectionTool";
import type { TranscriptEditorState } from "../useTranscriptEditor";
import { AlternativeWordingToast } from "./AlternativeWordingToast";
import type { SelectionActionsState } from "./useSelectionActions";

export interface SelectionOverlaysProps {
  editor: TranscriptEditorState;
  actions: SelectionActionsState;
  /** The audio-ready panel replaces the transcript: no realign then. */
  setupMode: boolean;
}

export function SelectionOverlays({ editor, actions, setupMode }: SelectionOverlaysProps) {
  const toast = actions.toast;
  return (
    <>
      {toast && (
        <AlternativeWordingToast
          toast={toast}
          onUse={() => void actions.onMarkAlternativePrimary(toast.id)}
          onView={() => actions.scrollToAlternative(toast.id)}
          onDismiss={() => void actions.onDismissAlternative(toast.id)}
        />
      )}
      {!setupMode && (
        <RealignSelectionTool
          words={editor.record.words}
          audioPath={editor.primaryAudioPath}
          durationSec={editor.effectiveDurationSec ?? 0}
          peaks={editor.mixPeaks}
          onApply={async (words: EditorWord[]) => {
            // a refused save keeps the preview, with the tool's own failure line
            if (!(await editor.saveWordsNow(words))) throw new Error("Failed to save realigned timings");
          }}
        />
      )}
    </>
  );
}
