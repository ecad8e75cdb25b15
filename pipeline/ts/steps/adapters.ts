// Small steps that reshape the chunker's manifest for the steps after it: a channel split for the
// volume analysis, the mix as an audio location for the activity scanner, and the scanned file
// as an audio location again for speech recognition.
import { baseName } from "../../../ui/common/recordingTime";
import { inferAudioFormatFromPath } from "../model/validation";
import { type ActivityAnalysisOutput, type AudioLocation, type ChannelChunkManifest, type ChannelSplitOutput, createStepOutput, type RecipeStep, type StepInput } from "../model/records";
import { CHUNKER_TAG } from "./chunker/chunkPlan";

type Fields = Record<string, unknown>;

function location(filePath: string, extra: Partial<AudioLocation>): AudioLocation {
  return { filePath, fileName: baseName(filePath) || "mixed.mp3", fileSize: 0, format: inferAudioFormatFromPath(filePath), createdAt: new Date(), ...extra };
}

function probedDuration(probe: unknown): number | undefined {
  const format = (probe as { format?: Fields } | null)?.format;
  const value = format?.duration ?? format?.Duration;
  return typeof value === "number" ? value : undefined;
}

function manifestToChannelSplit(input: StepInput) {
  const m = input.data as ChannelChunkManifest;
  const allMixPath = m.joinedMixPath ? m.joinedMixPath : (m.mixChunkPaths[0] ?? "");
  const joined = m.joinedChannelPaths?.filter((p) => p !== "");
  const channelPaths = joined ?? m.channelChunkPaths.filter((chunks) => chunks.length > 0).map((chunks) => chunks[0]);
  if (joined && joined.length >= 1 && joined.length <= 3) {
    console.warn(`${CHUNKER_TAG} TRM adapter: joinedChannelCount=${joined.length} (expected 4); channelPaths=${channelPaths.length}`);
  }
  const split: ChannelSplitOutput = { allMixPath, channelPaths, probe: { format: { duration: m.totalDurationSec } } };
  const metadata = {
    totalDurationSec: m.totalDurationSec,
    mixChunkPaths: m.mixChunkPaths,
    channelChunkPaths: m.channelChunkPaths,
    joinedMixPath: m.joinedMixPath,
    joinedChannelPaths: m.joinedChannelPaths,
    transcriptId: m.transcriptId,
  };
  return createStepOutput(split, { stepId: input.stepId, metadata, processingTime: 0 });
}

function splitToLocation(input: StepInput, full: boolean) {
  const split = input.data as ChannelSplitOutput;
  const duration = full ? probedDuration(split.probe) : undefined;
  const data = location(split.allMixPath, { ...(duration !== undefined ? { duration } : {}), metadata: { channels: split.channelPaths, probe: split.probe } });
  const total = input.metadata?.totalDurationSec;
  const channelFiles = full
    ? { allMixPath: split.allMixPath, channelPaths: split.channelPaths }
    : { allMixPath: split.allMixPath, channelPaths: split.channelPaths, ...(typeof total === "number" && total > 0 ? { totalDurationSec: total } : {}) };
  const metadata = { audioFilePath: split.allMixPath, channelFiles, ...(full ? { probe: split.probe } : {}) };
  return createStepOutput(data, { stepId: input.stepId, metadata });
}

function activityToLocation(input: StepInput, full: boolean) {
  const path = input.metadata?.audioFilePath;
  if (typeof path !== "string" || path === "") throw new Error("Audio file path not found in metadata");
  const activity = input.data as ActivityAnalysisOutput;
  const data = location(path, { metadata: { activityAnalysis: activity } });
  return createStepOutput(data, { stepId: input.stepId, ...(full ? {} : { metadata: { activityAnalysis: activity } }) });
}

const SPLIT = "chunk-manifest-to-channel-split-adapter";

/** @public The five adapters, in the order the built-in recipes list them. */
export function createAdapterSteps(): RecipeStep[] {
  return [
    { id: SPLIT, name: "Chunk Manifest to Channel Split", inputType: "ChannelChunkManifest", outputType: "ChannelSplitOutput", ui: { label: "Adapter", colorClass: "bg-gray-500" }, run: async (input) => manifestToChannelSplit(input) },
    { id: "channel-split-to-audio-location-adapter", name: "Channel Split to Audio Location", inputType: "ChannelSplitOutput", outputType: "AudioLocation", dependsOn: [SPLIT], ui: { label: "Adapter", colorClass: "bg-gray-600" }, run: async (input) => splitToLocation(input, false) },
    { id: "activity-to-audio-location-adapter", name: "Activity to Audio Location", inputType: "ActivityAnalysisOutput", outputType: "AudioLocation", ui: { label: "Adapter", colorClass: "bg-gray-600" }, run: async (input) => activityToLocation(input, false) },
    { id: "channel-split-to-audio-location-full", name: "Channel Split → AudioLocation (Full Context)", inputType: "ChannelSplitOutput", outputType: "AudioLocation", dependsOn: [SPLIT], run: async (input) => splitToLocation(input, true) },
    { id: "activity-to-audio-location-full", name: "Activity → AudioLocation (Full Context)", inputType: "ActivityAnalysisOutput", outputType: "AudioLocation", run: async (input) => activityToLocation(input, true) },
  ];
}
