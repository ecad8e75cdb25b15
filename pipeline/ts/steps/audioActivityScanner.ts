// "audio-activity-scanner": the core's speech-activity scan of the mix, in the recipe's form. The
// analysis goes to the transcript through the run's sink; a golden run skips the scan.
import { speechScanToActivityAnalysis } from "../channels/activity";
import { invokeScanSpeechActivity } from "../invoke/recipeFfmpeg";
import { type ActivityAnalysisOutput, type AudioLocation, createStepOutput, type RecipeStep, type StepInput } from "../model/records";
import { emitCallbackOf, isGoldenRunMetadata } from "./stepContext";

const FALLBACK_SCAN_SECONDS = 600;
const positive = (value: unknown) => (typeof value === "number" && value > 0 ? value : 0);
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** @public */
export class AudioActivityScannerStep implements RecipeStep {
  id = "audio-activity-scanner";
  name = "Audio Activity Scanner";
  inputType = "AudioLocation";
  outputType = "ActivityAnalysisOutput";
  ui = { label: "Activity Scan", colorClass: "bg-cyan-600" };

  async run(input: StepInput) {
    const ids = { stepId: this.id, executionId: input.executionId };
    const location = input.data as AudioLocation;
    const goldenRun = isGoldenRunMetadata(input.metadata);
    const manifestDuration = positive(input.metadata?.totalDurationSec);
    try {
      let analysis: ActivityAnalysisOutput;
      let duration: number;
      if (goldenRun) {
        console.log("[audio-activity-scanner] Golden mode — skipping VAD scan");
        analysis = { firstSpeechStart: 0, recordingStartTime: new Date().toISOString(), activityIntervals: [], silencePeriods: [], scanMethod: "golden_skip" };
        duration = manifestDuration;
      } else {
        const scan = await invokeScanSpeechActivity({ filePath: location.filePath });
        const { firstSpeechStart, activityIntervals, silencePeriods } = speechScanToActivityAnalysis(scan);
        analysis = { firstSpeechStart, recordingStartTime: new Date().toISOString(), activityIntervals, silencePeriods, scanMethod: scan.method || "unknown" };
        duration = positive(scan.durationSec) || manifestDuration;
      }
      emitCallbackOf(input)?.({ kind: "transcript.activityAnalysis", value: analysis });
      const metadata = { duration, scanDuration: duration || FALLBACK_SCAN_SECONDS, goldenRun, inputFile: location.fileName, scanMethod: analysis.scanMethod };
      return createStepOutput(analysis, { ...ids, metadata });
    } catch (error) {
      return createStepOutput({ firstSpeechStart: 0, activityIntervals: [], silencePeriods: [] }, { ...ids, error: errorText(error) });
    }
  }
}
