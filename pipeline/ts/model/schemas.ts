// Validation of recipe records that come from outside a run: a legacy sidecar's words, step
// results and recipe execution, and provenance events read back from a transcript. Keys a schema
// does not list are dropped; an optional key may be absent but not null unless it says so.
import { z } from "zod";
import { TOKEN_ORIGINS } from "./records";

export const WordJsonSchema = z.object({
  start: z.number().min(0),
  end: z.number().min(0),
  word: z.string(),
  speaker: z.string().optional(),
  confidence: z.number().min(0).max(1).optional(),
  punctuation: z.string().optional(),
  isFiller: z.boolean().optional(),
  isCorrected: z.boolean().optional(),
  tokenOrigin: z.enum(TOKEN_ORIGINS).optional(),
  verified: z.boolean().optional(),
  confirmed: z.boolean().optional(),
  confirmedAt: z.string().optional(),
  confirmedAs: z.enum(["auto", "manual", "edited"]).optional(),
  channel: z.number().int().min(0).optional(),
});

export const WordJsonArraySchema = z.array(WordJsonSchema);

/** @public */
export const AudioLocationSchema = z.object({
  filePath: z.string(),
  fileName: z.string(),
  fileSize: z.number().int().positive(),
  format: z.enum(["mp3", "m4a", "trm", "wav"]),
  duration: z.number().positive().optional(),
  checksum: z.string().optional(),
  metadata: z.record(z.string(), z.unknown()).optional(),
  createdAt: z.coerce.date().default(() => new Date()),
});

export const TavikStepResultSchema = z.object({
  stepId: z.string(),
  stepName: z.string(),
  success: z.boolean(),
  executionTime: z.number(),
  inputType: z.string().optional(),
  outputType: z.string().optional(),
  error: z.string().optional(),
  metadata: z.record(z.string(), z.unknown()).optional(),
});

export const RecipeProvenanceRecordSchema = z.object({
  startedAt: z.string(),
  requestedRecipeId: z.string().nullable(),
  executedRecipeId: z.string(),
  executedRecipeName: z.string(),
  customRecipe: z.boolean(),
  sourceFiles: z.array(z.object({ path: z.string(), fileName: z.string(), format: z.string() })),
  trmFileCount: z.number().int(),
  totalSourceFiles: z.number().int(),
  joinHint: z.string().nullable(),
  overrideFlags: z
    .object({
      forceStandardForTrm: z.boolean().optional(),
      forceStandardForGenericAudio: z.boolean().optional(),
      multiTrmUploadOverride: z.boolean().optional(),
    })
    .optional(),
  multiTrmOverrideReason: z.string().nullable().optional(),
  executedStepIds: z.array(z.string()).optional(),
});

export const TavikRecipeExecutionSchema = z.object({
  recipeId: z.string(),
  recipeName: z.string(),
  executionId: z.string().optional(),
  startedAt: z.string(),
  completedAt: z.string().optional(),
  totalExecutionTimeMs: z.number().optional(),
  provenance: RecipeProvenanceRecordSchema,
  steps: z.array(TavikStepResultSchema),
});

/** @public */
export const ActivityIntervalSchema = z.object({ start: z.number(), end: z.number(), avgLevel: z.number() });

/** @public */
export const SilencePeriodSchema = z.object({ start: z.number(), end: z.number() });

export const SpeakerSegmentSchema = z.object({
  speaker: z.string(),
  start: z.number(),
  end: z.number(),
  text: z.string(),
  wordCount: z.number().int(),
});

/** @public */
export const HumanReadableZevuzoreduZchema = z.object({
  segments: z.array(SpeakerSegmentSchema),
  renderedText: z.string(),
  speakerList: z.array(z.string()),
  totalDuration: z.number(),
  totalWords: z.number().int(),
});

export const WaveformPeaksSidecarSchema = z.object({
  bins: z.number(),
  duration: z.number(),
  min: z.array(z.number()),
  max: z.array(z.number()),
});

export const ChannelPeaksSidecarSchema = z.record(z.string(), WaveformPeaksSidecarSchema);

const record = () => z.record(z.string(), z.unknown());

/** The legacy sidecar file beside an audio file. */
export const TavikDataFileSchema = z.object({
  version: z.number().int().min(1).default(1),
  audioPath: z.string(),
  subtitlePath: z.string().optional(),
  words: WordJsonArraySchema,
  paragraphs: z.array(z.object({ speaker: z.string(), start: z.number(), end: z.number(), text: z.string().optional() })),
  caseMetadata: record().optional(),
  scheduledStartAt: z.string().optional(),
  duration: z.number().optional(),
  selectionHistory: z.array(z.unknown()).optional(),
  checkpoints: z.array(z.unknown()).optional(),
  stepResults: z.array(TavikStepResultSchema).optional(),
  recipeId: z.string().optional(),
  recipeExecution: TavikRecipeExecutionSchema.optional(),
  status: z.string().optional(),
  reviewerStatus: z.string().optional(),
  progressPercent: z.number().optional(),
  channelFiles: record().optional(),
  channelConfig: z.array(record()).optional(),
  activityAnalysis: record().optional(),
  waveformPeaks: WaveformPeaksSidecarSchema.optional(),
  channelPeaks: ChannelPeaksSidecarSchema.optional(),
  audioChunks: z
    .array(
      z.object({
        channelIndex: z.number().int().optional(),
        chunkIndex: z.number().int().optional(),
        filePath: z.string(),
        globalStartSec: z.number().optional(),
        globalEndSec: z.number().optional(),
        durationSec: z.number().optional(),
        sourceFile: z.string().optional(),
      }),
    )
    .optional(),
  notesJson: z.array(z.unknown()).optional(),
  overtalkRegions: z.array(z.unknown()).optional(),
  updatedAt: z.string().optional(),
});

export type AudioLocation = z.infer<typeof AudioLocationSchema>;
export type StepExecutionResult = z.infer<typeof TavikStepResultSchema>;
export type RecipeProvenanceRecord = z.infer<typeof RecipeProvenanceRecordSchema>;
export type TavikDataFile = z.infer<typeof TavikDataFileSchema>;
