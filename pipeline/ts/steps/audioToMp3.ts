// "audio-to-mp3": one MP3 from the inputs, through the core's audio-preparation job, polled every
// 250 ms with its progress written to the transcript's step results. One input passes through.
import { getAudioPrepJob, startAudioPrepJob, updateTranscriptFileUrl, updateZevuzoreduZtepResults } from "../../../ui/client";
import { baseName } from "../../../ui/common/recordingTime";
import { type AudioLocation, createStepOutput, type RecipeStep, type StepInput } from "../model/records";

const STEP_ID = "audio-to-mp3";
const STEP_NAME = "Audio to MP3 Converter";
const POLL_MS = 250;
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

async function persistFileUrl(id: string, path: string, failureLine: string) {
  try {
    await updateTranscriptFileUrl(id, path);
  } catch {
    console.warn(failureLine);
  }
}

/** Polls until the job ends; writes progress whenever status, stage or percent changes. */
async function awaitPrepJob(id: string, jobId: string): Promise<{ path: string; size: number }> {
  let previous: string | undefined;
  let printed = 0;
  for (;;) {
    const job = await getAudioPrepJob(jobId);
    const percent = Math.round(job.progressPercent ?? 0);
    const key = JSON.stringify([job.status, job.stage, percent]);
    if (key !== previous) {
      previous = key;
      const logs = job.logs ?? [];
      const metadata = {
        prepStage: job.stage,
        prepProgressPercent: Math.min(100, Math.max(0, percent)),
        prepStatus: job.status,
        prepLogTail: logs.slice(-5),
        running: job.status === "running",
      };
      try {
        await updateZevuzoreduZtepResults(id, JSON.stringify([{ stepId: STEP_ID, stepName: STEP_NAME, metadata }]));
      } catch {
        console.warn("[audio-to-mp3] Failed to persist prep progress");
      }
    }
    const logs = job.logs ?? [];
    for (const line of logs.slice(printed)) console.info(`[audio-to-mp3][job:${jobId}] ${line}`);
    printed = Math.max(printed, logs.length);
    if (job.status === "completed") {
      const path = job.result?.file_path;
      if (!path) throw new Error("audio prep job completed without result path");
      return { path, size: Number(job.result?.file_size) || 0 };
    }
    if (job.status === "failed") throw new Error(job.error ? job.error : `audio prep failed at stage: ${job.stage}`);
    await sleep(POLL_MS);
  }
}

async function convert(input: StepInput) {
  const inputs = (Array.isArray(input.data) ? input.data : []) as AudioLocation[];
  const id = input.executionId ?? "";
  const started = Date.now();
  if (inputs.length === 1) {
    const only = inputs[0];
    if (only.filePath.toLowerCase().endsWith(".trm")) {
      console.info("[audio-to-mp3] Single TRM: passing through (no convert). 4ch split will run on TRM and produce combined MP3 + 4 channels.");
      await persistFileUrl(id, only.filePath, "[audio-to-mp3] Failed to persist passthrough file_url");
    }
    return createStepOutput(only, { stepId: input.stepId, metadata: { inputFileCount: 1, passThrough: true } });
  }
  try {
    console.info(`[Audio to MP3 Converter] Starting audio processing for ${inputs.length} files`);
    const { jobId } = await startAudioPrepJob(inputs.map((l) => l.filePath), id);
    const result = await awaitPrepJob(id, jobId);
    const processingTime = Date.now() - started;
    const fileName = baseName(result.path) || "output.mp3";
    const output: AudioLocation = {
      filePath: result.path,
      fileName,
      fileSize: result.size,
      format: "mp3",
      metadata: { processingStep: STEP_ID, inputFiles: inputs.length, processingTime },
      createdAt: new Date(),
    };
    console.info(`[Audio to MP3 Converter] Completed processing in ${processingTime}ms → ${fileName}`);
    await persistFileUrl(id, result.path, "[audio-to-mp3] Failed to persist file_url");
    return createStepOutput(output, { stepId: input.stepId, metadata: { inputFileCount: inputs.length, outputFormat: "mp3" }, processingTime });
  } catch (error) {
    console.error(`[Audio to MP3 Converter] Failed: ${errorText(error)}`);
    return createStepOutput(inputs[0], { stepId: input.stepId, metadata: { inputFileCount: inputs.length, failed: true }, error: errorText(error) });
  }
}

/** @public */
export function createAudioToMp3Step(): RecipeStep {
  return {
    id: STEP_ID,
    name: STEP_NAME,
    inputType: "AudioLocationArray",
    outputType: "AudioLocation",
    costEstimate: 0,
    ui: { label: "Convert", colorClass: "bg-blue-600" },
    run: convert,
  };
}
