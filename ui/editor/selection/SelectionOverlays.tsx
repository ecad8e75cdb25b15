// What the page's selection actions float over the editor: the alternative-wording toast and the
// selection realign tool. They are two layers because the page's text tool dialogs sit between them.
import type { EditorWord } from "../document/words";
import { RealignSelectionTool } from "../realign/RealignSelectionTool";
import type { TranscriptEditorState } from "../useTranscriptEditor";
import { AlternativeWordingToast } from "./AlternativeWordingToast";
import type { SelectionActionsState } from "./useSelectionActions";

export function AlternativeWordingOverlay({ actions }: { actions: SelectionActionsState }) {
  const toast = actions.toast;
  if (!toast) return null;
  return (
    <AlternativeWordingToast
      toast={toast}
      onUse={() => void actions.onMarkAlternativePrimary(toast.id)}
      onView={() => actions.scrollToAlternative(toast.id)}
      onDismiss={() => void actions.onDismissAlternative(toast.id)}
    />
  );
}

export interface RealignOverlayProps {
  editor: TranscriptEditorState;
  /** The audio-ready panel replaces the transcript: no realign then. */
  setupMode: boolean;
}

export function RealignOverlay({ editor, setupMode }: RealignOverlayProps) {
  if (setupMode) return null;
  return (
    <RealignSelectionTool
      words={editor.record.words}
      audioPath={editor.primaryAudioPath}
      durationSec={editor.effectiveDurationSec ?? 0}
      peaks={editor.mixPeaks}
      onApply={async (base: readonly EditorWord[], retimed: EditorWord[]) => {
        // a refused save keeps the preview, with the tool's own failure line
        if (!(await editor.saveRetimedWords(base, retimed))) throw new Error("Failed to save realigned timings");
      }}
    />
  );
}
