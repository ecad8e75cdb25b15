// The page's text tools: the bind dialog and the auto-align dialog, whichever is open, both
// handing their words to the page's one apply.
import type { TranscriptEditorState } from "../useTranscriptEditor";
import { AsrImportDialog } from "./AsrImportDialog";
import { BindTextDialog } from "./BindTextDialog";
import type { TextBindingState } from "./useTextBinding";

export function TextToolDialogs({ editor, binding }: { editor: TranscriptEditorState; binding: TextBindingState }) {
  const audioPath = editor.primaryAudioPath;
  if (!audioPath || binding.toolMode === null) return null;
  const durationSec = editor.effectiveDurationSec ?? 0;
  if (binding.toolMode === "bind") {
    return (
      <BindTextDialog
        audioPath={audioPath}
        durationSec={durationSec}
        peaks={editor.mixPeaks}
        onApply={binding.apply}
        onClose={binding.closeTool}
        onOpenAutoAlign={() => binding.openTool("asr-import", "import")}
        initialTextPath={binding.initialTextPath}
        activityAnalysis={editor.activityAnalysis ?? null}
      />
    );
  }
  return (
    <AsrImportDialog
      writeActivityAnalysis={editor.rowWrites.activityAnalysis}
      audioPath={audioPath}
      durationSec={durationSec}
      peaks={editor.mixPeaks}
      // the choice shows its spinner while the run starts, then the dialog gives way to the page
      onTranscribe={() => void editor.transcribe().finally(binding.closeTool)}
      onImportComplete={binding.apply}
      onDismiss={binding.closeTool}
      transcribeStarting={editor.activityLabel !== null}
      initialStep={binding.asrInitialStep}
    />
  );
}
