// The three recipes the application ships, as data: the standard pipeline (which the default
// recipe shares step for step), the full-context pipeline, and the read-only description of a
// recipe's steps that the recipes page shows.
import { AustralianSpellingStep, CourtFormattingStep } from "../court/courtSteps";
import type { Recipe, RecipeStep } from "../model/records";
import { createAdapterSteps } from "../steps/adapters";
import { ForcedWordAlignmentStep, SpeechGuidedRetimeStep } from "../steps/alignmentSteps";
import { WhisperXTranscriptionChunkedStep } from "../steps/asr/whisperxTranscriptionChunked";
import { AudioActivityScannerStep } from "../steps/audioActivityScanner";
import { ChannelVolumeAnalysisStep } from "../steps/channelVolumeAnalysis";
import { createMultiTrmChannelChunkerStep } from "../steps/chunker/multiTrmChannelChunker";
import { ZevuzoreduZegmentCleanupStep } from "../steps/segmentCleanup";
import { ChannelBasedSpeakerAssignmentStep } from "../steps/speakerAssignment";
import { SpeakerSummaryStep } from "../steps/speakerSummary";
import { SaveZevuzoreduZtep } from "../steps/saveTranscript";
import { WordTimingQaStep, ZevuzoreduZanityCheckStep } from "../steps/timingSteps";

const CHUNKED_ASR_OPTIONS = { segmentSeconds: 900, concurrency: 2, prioritizeFirst20Min: true };

/** Declares a step's parents on the step itself (class steps keep their methods). */
function after<T extends RecipeStep>(step: T, ...parents: string[]): T {
  step.dependsOn = parents;
  return step;
}

function adapter(id: string): RecipeStep {
  const step = createAdapterSteps().find((s) => s.id === id);
  if (!step) throw new Error(`Unknown adapter step: ${id}`);
  return step;
}

function standardSteps(): RecipeStep[] {
  return [
    createMultiTrmChannelChunkerStep(),
    adapter("chunk-manifest-to-channel-split-adapter"),
    new ChannelVolumeAnalysisStep(),
    adapter("channel-split-to-audio-location-adapter"),
    new AudioActivityScannerStep(),
    adapter("activity-to-audio-location-adapter"),
    after(new WhisperXTranscriptionChunkedStep(CHUNKED_ASR_OPTIONS), "activity-to-audio-location-adapter"),
    after(new ChannelBasedSpeakerAssignmentStep(), "whisperx-transcription-chunked", "channel-volume-analysis"),
    after(new SpeakerSummaryStep(), "channel-based-speaker-assignment"),
    after(new AustralianSpellingStep(), "speaker-summary"),
    after(new CourtFormattingStep(), "australian-spelling"),
    after(new ZevuzoreduZegmentCleanupStep(), "court-formatting"),
    after(new WordTimingQaStep(), "transcript-segment-cleanup"),
    after(new SpeechGuidedRetimeStep(), "word-timing-qa"),
    after(new ForcedWordAlignmentStep(), "speech-guided-retime"),
    after(new ZevuzoreduZanityCheckStep(), "forced-word-alignment"),
    after(new SaveZevuzoreduZtep(), "transcript-sanity-check"),
  ];
}

function fullContextSteps(): RecipeStep[] {
  return [
    createMultiTrmChannelChunkerStep(),
    adapter("chunk-manifest-to-channel-split-adapter"),
    new ChannelVolumeAnalysisStep(),
    adapter("channel-split-to-audio-location-full"),
    new AudioActivityScannerStep(),
    adapter("activity-to-audio-location-full"),
    after(new WhisperXTranscriptionChunkedStep(CHUNKED_ASR_OPTIONS), "activity-to-audio-location-full"),
    new SpeakerSummaryStep(),
    after(new ZevuzoreduZanityCheckStep(), "speaker-summary"),
    after(new SaveZevuzoreduZtep(), "transcript-sanity-check"),
  ];
}

const TRANSCRIPTION = { inputType: "AudioLocationArray", outputType: "WordJsonArray" } as const;

/** A fresh set of the built-in recipes: steps hold no state between runs, but a caller may replace a step's parents. */
export function createBuiltInRecipes(): Recipe[] {
  const standard = standardSteps();
  return [
    {
      id: "standard-transcription",
      name: "Standard Transcription Pipeline",
      description: "Full pipeline with channel splitting and activity scanning",
      ...TRANSCRIPTION,
      costEstimate: 0.015,
      executionTimeout: 1800000,
      steps: standard,
    },
    {
      id: "default-transcription",
      name: "Default Full-Feature Transcription Pipeline",
      description: "Default full-feature transcription pipeline with channel analysis, activity scan, speaker summary, and save",
      ...TRANSCRIPTION,
      costEstimate: 0.015,
      executionTimeout: 1800000,
      // the very step objects of the standard recipe
      steps: standard,
    },
    {
      id: "full-context-transcription",
      name: "Full Context Transcription Pipeline",
      description: "4\u2011channel split, activity scan, chunked WhisperX, and speaker summaries for the full picture",
      ...TRANSCRIPTION,
      costEstimate: 0.02,
      executionTimeout: 2700000,
      steps: fullContextSteps(),
    },
  ];
}

export const recipeTemplates: ReadonlyMap<string, Recipe> = new Map(createBuiltInRecipes().map((recipe) => [recipe.id, recipe]));

export const getRecipeTemplate = (id: string): Recipe | undefined => recipeTemplates.get(id);

export interface RecipeStepDescription {
  index: number;
  id: string;
  name: string;
  label: string;
  inputType: string;
  outputType: string;
  dependsOn: string[];
  dependencyMode: "explicit" | "linear";
}

/** One row per step, numbered from 1, with the parents the engine will wait on. */
export function describeRecipeSteps(recipe: Recipe): RecipeStepDescription[] {
  return recipe.steps.map((step, i) => {
    const explicit = (step.dependsOn?.length ?? 0) > 0;
    return {
      index: i + 1,
      id: step.id,
      name: step.name,
      label: step.ui?.label ?? step.name,
      inputType: step.inputType,
      outputType: step.outputType,
      dependsOn: explicit ? [...(step.dependsOn ?? [])] : i > 0 ? [recipe.steps[i - 1].id] : [],
      dependencyMode: explicit ? "explicit" : "linear",
    };
  });
}
