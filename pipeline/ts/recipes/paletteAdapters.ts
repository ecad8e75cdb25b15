// The three small steps only the recipe builder offers: the first file of the upload, one file
// of a channel split, and the words of several recognitions merged into one list.
import { baseName } from "../../../ui/common/recordingTime";
import { type AudioLocation, type ChannelSplitOutput, createStepOutput, type RecipeStep, type StepInput, type WordJson } from "../model/records";

const ADAPTER_UI = { label: "Adapter", colorClass: "bg-gray-600" };

export function createTakeFirstFileAdapter(id: string): RecipeStep {
  return {
    id,
    name: "Take first file",
    inputType: "AudioLocationArray",
    outputType: "AudioLocation",
    ui: ADAPTER_UI,
    run: async (input: StepInput) => {
      const files = Array.isArray(input.data) ? (input.data as AudioLocation[]) : [];
      return files.length > 0 ? createStepOutput(files[0]) : createStepOutput(undefined, { error: "No audio files in array" });
    },
  };
}

/** The combined mix without a channel index; else that channel's file, the mix when the split has none or an empty path. */
export function createChannelSplitToAudioAdapter(id: string, channelIndex?: number): RecipeStep {
  const channel = channelIndex === undefined ? undefined : channelIndex + 1;
  return {
    id,
    name: channel === undefined ? "Use combined mix (adapter)" : `Use channel ${channel} (adapter)`,
    inputType: "ChannelSplitOutput",
    outputType: "AudioLocation",
    ui: ADAPTER_UI,
    run: async (input: StepInput) => {
      const split = input.data as ChannelSplitOutput;
      // a channel without a file (no entry, or an empty path) is heard in the mix
      const path = (channelIndex === undefined ? undefined : split.channelPaths?.[channelIndex]) || split.allMixPath;
      const location: AudioLocation = {
        filePath: path,
        fileName: baseName(path) || (channel === undefined ? "mixed.mp3" : `channel-${channel}.mp3`),
        fileSize: 0,
        format: "mp3",
        createdAt: new Date(),
        metadata: { channels: split.channelPaths, ...(channelIndex === undefined ? {} : { channelIndex }), probe: split.probe },
      };
      return createStepOutput(location);
    },
  };
}

/** All words of all lists, by start then end; equal pairs keep their order (the sort is stable). */
export function createMergeWordJsonArraysAdapter(id: string): RecipeStep {
  return {
    id,
    name: "Merge Word JSON Arrays",
    inputType: "WordJsonArrayArray",
    outputType: "WordJsonArray",
    ui: { label: "Merge Words", colorClass: "bg-blue-700" },
    run: async (input: StepInput) => {
      const lists = Array.isArray(input.data) ? (input.data as WordJson[][]) : [];
      const words = lists.flatMap((list) => (Array.isArray(list) ? list : [])).sort((a, b) => a.start - b.start || a.end - b.end);
      return createStepOutput(words, {
        stepId: id,
        executionId: input.executionId,
        processingTime: 0,
        metadata: { sourceCount: lists.length, wordCount: words.length },
      });
    },
  };
}
