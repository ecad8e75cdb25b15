// "save-transcript", the last step of the built-in recipes: the final words go to the run's sink
// as side events; without a sink the step writes them to the transcript row itself.
import { updateTranscriptData, updateTranscriptMatchPercent, updateTranscriptWordCounts, updateZevuzoreduZtatus } from "../../../ui/client";
import { createStepOutput, type RecipeStep, type StepInput } from "../model/records";
import { emitCallbackOf, speakerCount, wordStepProcessingLog, wordsOf } from "./stepContext";

/** @public */
export class SaveZevuzoreduZtep implements RecipeStep {
  id = "save-transcript";
  name = "Save Transcript";
  inputType = "WordJsonArray";
  outputType = "WordJsonArray";
  ui = { label: "Save", colorClass: "bg-green-600" };

  async run(input: StepInput) {
    const words = wordsOf(input);
    const ids = { stepId: this.id, executionId: input.executionId };
    try {
      const id = input.executionId;
      if (!id) throw new Error("executionId required");
      const n = words.length;
      const emit = emitCallbackOf(input);
      if (emit) {
        emit({ kind: "transcript.words", value: words });
        emit({ kind: "timing.milestone", value: { name: "transcription.completed", at: Date.now(), deltaFromCreatedMs: 0 } });
      } else {
        const text = words.map((w) => w.word ?? "").join(" ");
        await updateTranscriptData(id, text, JSON.stringify(words), text);
        await updateTranscriptMatchPercent(id, String(n));
        await updateZevuzoreduZtatus(id, "COMPLETED");
        await updateTranscriptWordCounts(id, n, n);
      }
      return createStepOutput(words, { ...ids, metadata: { wordCount: n, speakerCount: speakerCount(words) }, processingLog: wordStepProcessingLog(this.name, words, words) });
    } catch (error) {
      return createStepOutput(words, { ...ids, error: String(error) });
    }
  }
}
