// "trm-4ch-split": the channel split of one file, straight through the core (no job), stored for
// the transcript by the core.
import { ffprobeAudio, invoke } from "../../../ui/client";
import { type AudioLocation, type ChannelSplitOutput, createStepOutput, type RecipeStep, type StepInput } from "../model/records";

type Fields = Record<string, unknown>;

const NOT_TRM_WARNING =
  "[trm-4ch-split] Input is not a .trm file; channel count may be 1–2. For 4 distinct channels (and correct volume-per-channel in MultiChannelControls), the pipeline must pass the raw TRM to this step, not the derived MP3.";

function probedDuration(probe: unknown): number | undefined {
  const format = (probe as { format?: Fields } | null)?.format;
  const value = Number(format?.duration ?? format?.Duration);
  return Number.isFinite(value) && value !== 0 ? value : undefined;
}

async function split(input: StepInput) {
  const filePath = (input.data as AudioLocation).filePath;
  try {
    if (!filePath.toLowerCase().endsWith(".trm")) console.warn(NOT_TRM_WARNING);
    const probe = (await ffprobeAudio(filePath)) as Fields;
    const transcriptId = (input.executionId ?? "").trim() || null;
    const reply = await invoke<Fields>("split_audio_channels", { filePath, transcriptId });
    const allMixPath = typeof reply.all === "string" ? reply.all : "";
    const channelPaths = Array.isArray(reply.channels) ? (reply.channels as string[]) : [];
    const duration = probedDuration(probe);
    const metadata: Fields = {
      channelCount: channelPaths.length,
      outputDir: reply.dir,
      allMixPath,
      channelPaths,
      ...(Array.isArray(reply.channelWavs) ? { channelWavPaths: reply.channelWavs } : {}),
      ...(typeof reply.channelLayout === "string" ? { channelLayout: reply.channelLayout } : {}),
      channelAnalysis: reply.channelAnalysis,
      ...(typeof reply.primaryChannel === "number" ? { primaryChannel: reply.primaryChannel } : {}),
      suggestedAsrMixGains: reply.suggestedAsrMixGains,
      asrMixNormalized: reply.asrMixNormalized === true,
      ...(duration !== undefined ? { duration } : {}),
      probe,
    };
    const data: ChannelSplitOutput = { allMixPath, channelPaths, probe };
    return createStepOutput(data, { stepId: input.stepId, metadata });
  } catch (error) {
    const data: ChannelSplitOutput = { allMixPath: filePath, channelPaths: [], probe: null };
    return createStepOutput(data, { stepId: input.stepId, error: error instanceof Error ? error.message : String(error) });
  }
}

/** @public */
export function createTrmFourChannelSplitStep(): RecipeStep {
  return {
    id: "trm-4ch-split",
    name: "TRM 4-Channel Split",
    inputType: "AudioLocation",
    outputType: "ChannelSplitOutput",
    ui: { label: "4ch Split", colorClass: "bg-purple-600" },
    run: split,
  };
}
