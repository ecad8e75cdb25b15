// "whisperx-transcription": one file, one prediction. The file is copied into the uploads folder,
// sent to the service, recognised and its words returned with the prediction's usage row.
import { copyFileToUploads, getUserSettings, uploadFileToReplicate } from "../../../../ui/client";
import { summarizeReplicateUsage } from "../../usage/cost";
import { usageTraceLog } from "../../usage/trace";
import { type AudioLocation, createStepOutput, type RecipeStep, type StepInput, type StepOutput, type WordJson } from "../../model/records";
import { asrUsageRow, newUsageEventId } from "./asrUsage";
import { channelIndexOf, segmentsToWords } from "./segmentWords";
import { createWhisperxPrediction, errorText, finishWhisperxPrediction, whisperxModelHandle } from "./whisperxPrediction";

const LOG = "[WhisperX Transcription]";
const POLL_MS = 3000;

const byStart = (a: WordJson, b: WordJson) => a.start - b.start;
const metadataText = (metadata: unknown, key: string) => {
  const value = (metadata as Record<string, unknown> | undefined)?.[key];
  return typeof value === "string" ? value : undefined;
};

/** The execution id when it is a text, else the location's transcript id, else "unknown". */
function usageTranscriptId(input: StepInput, location: AudioLocation): string {
  if (typeof input.executionId === "string" && input.executionId !== "") return input.executionId;
  return metadataText(location.metadata, "transcriptId") ?? "unknown";
}

/** @public */
export class WhisperXTranscriptionStep implements RecipeStep {
  id = "whisperx-transcription";
  name = "WhisperX Transcription";
  inputType = "AudioLocation";
  outputType = "WordJsonArray";
  costEstimate = 0.01;
  ui = { label: "Transcribe", colorClass: "bg-yellow-600" };

  async run(input: StepInput): Promise<StepOutput<WordJson[]>> {
    const started = Date.now();
    const location = input.data as AudioLocation;
    const ids = { stepId: this.id, executionId: input.executionId };
    console.info(`${LOG} Starting transcription for: ${location.fileName}`);
    try {
      const localPath = await copyFileToUploads(location.filePath);
      const audioUrl = await uploadFileToReplicate(localPath);
      const settings = await getUserSettings();
      const model = await whisperxModelHandle();
      const created = await createWhisperxPrediction(audioUrl, settings, LOG, model);
      const { final, lastStatus } = await finishWhisperxPrediction(created, POLL_MS);
      const words = segmentsToWords((final.output as { segments?: unknown } | null)?.segments, {
        offsetSec: 0,
        missingSegmentEnd: "segmentStart",
        channelIndex: channelIndexOf(location.metadata),
      }).sort(byStart);
      const row = asrUsageRow(
        {
          eventId: newUsageEventId(() => `evt_${created.id}_${Date.now()}`),
          model,
          transcriptId: usageTranscriptId(input, location),
          executionId: typeof input.executionId === "string" ? input.executionId : null,
          stepId: this.id,
          stepOrder: null,
          audioSecondsBilled: typeof location.duration === "number" ? location.duration : null,
        },
        created,
        { prediction: final, lastStatus },
      );
      const predictionId = final.id || created.id;
      usageTraceLog(
        "whisperx_step",
        "prediction succeeded — aiUsage attached to step metadata",
        { predictionId, costUsd: row.costUsd, usageSummary: summarizeReplicateUsage(final.usage), wordCount: words.length },
        { transcriptId: row.transcriptId, stepId: this.id, predictionId },
      );
      const processingTime = Date.now() - started;
      console.info(`${LOG} Completed transcription in ${processingTime}ms, words=${words.length}`);
      return createStepOutput(words, {
        ...ids,
        cost: 0.01,
        processingTime,
        metadata: { inputFile: location.fileName, wordCount: words.length, localPath, audioUrl, predictionId, aiUsage: row },
      });
    } catch (error) {
      const text = `${errorText(error)}\n${error instanceof Error ? (error.stack ?? "") : ""}`;
      console.error(`${LOG} Failed: ${text}`);
      return createStepOutput([], { ...ids, error: text, metadata: { inputFile: location.fileName, failed: true, localPath: location.filePath } });
    }
  }
}
