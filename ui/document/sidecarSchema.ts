// The legacy ".tavik.json" sidecar beside an audio file, and the records it embeds.
import { z } from "zod";

/** @public */
export const WordJsonSchema = z
  .object({
    start: z.number(),
    end: z.number(),
    word: z.string(),
    speaker: z.string().nullish(),
    confidence: z.number().nullish(),
    punctuation: z.string().nullish(),
    isFiller: z.boolean().optional(),
    isCorrected: z.boolean().optional(),
    tokenOrigin: z.string().optional(),
  })
  .passthrough();

/** @public */
export const TavikStepResultSchema = z
  .object({
    stepId: z.string(),
    success: z.boolean(),
    executionTime: z.number().optional(),
    metadata: z.record(z.string(), z.unknown()).optional(),
  })
  .passthrough();

/** @public */
export const TavikRecipeExecutionSchema = z
  .object({
    recipeId: z.string().optional(),
    executionId: z.string().optional(),
    steps: z.array(TavikStepResultSchema).optional(),
  })
  .passthrough();

export const RecipeProvenanceRecordSchema = z
  .object({
    startedAt: z.string(),
    requestedRecipeId: z.string().nullable(),
    executedRecipeId: z.string().nullable(),
    executedRecipeName: z.string().nullable(),
    customRecipe: z.boolean(),
    sourceFiles: z.array(z.object({ path: z.string(), fileName: z.string(), format: z.string() })),
    trmFileCount: z.number(),
    totalSourceFiles: z.number(),
    joinHint: z.string().nullable(),
    overrideFlags: z
      .object({
        forceStandardForTrm: z.boolean().optional(),
        forceStandardForGenericAudio: z.boolean().optional(),
        multiTrmUploadOverride: z.boolean().optional(),
      })
      .passthrough(),
    multiTrmOverrideReason: z.string().nullable().optional(),
    executedStepIds: z.array(z.string()),
  })
  .passthrough();

export type RecipeProvenanceRecord = z.infer<typeof RecipeProvenanceRecordSchema>;

/** @public */
export const WaveformPeaksSidecarSchema = z.object({
  bins: z.number().optional(),
  duration: z.number().optional(),
  min: z.array(z.number()),
  max: z.array(z.number()),
});

/** @public */
export const ChannelPeaksSidecarSchema = z.record(z.string(), WaveformPeaksSidecarSchema);

/** @public */
export const TavikDataFileSchema = z
  .object({
    version: z.number().int().min(1).default(1),
    audioPath: z.string(),
    subtitlePath: z.string().optional(),
    words: z.array(WordJsonSchema),
    paragraphs: z.array(
      z.object({ speaker: z.string(), start: z.number(), end: z.number(), text: z.string().optional() }).passthrough(),
    ),
    caseMetadata: z.record(z.string(), z.unknown()).optional(),
    scheduledStartAt: z.string().optional(),
    duration: z.number().optional(),
    selectionHistory: z.array(z.unknown()).optional(),
    checkpoints: z.array(z.unknown()).optional(),
    stepResults: z.array(TavikStepResultSchema).optional(),
    recipeId: z.string().optional(),
    recipeExecution: TavikRecipeExecutionSchema.optional(),
    recipeProvenance: RecipeProvenanceRecordSchema.optional(),
    status: z.string().optional(),
    reviewerStatus: z.string().optional(),
    progressPercent: z.number().optional(),
    channelFiles: z.record(z.string(), z.unknown()).optional(),
    channelConfig: z.array(z.record(z.string(), z.unknown())).optional(),
    activityAnalysis: z.record(z.string(), z.unknown()).optional(),
    waveformPeaks: WaveformPeaksSidecarSchema.optional(),
    channelPeaks: ChannelPeaksSidecarSchema.optional(),
    audioChunks: z
      .array(
        z
          .object({
            channelIndex: z.number().int().optional(),
            chunkIndex: z.number().int().optional(),
            filePath: z.string(),
            globalStartSec: z.number().optional(),
            globalEndSec: z.number().optional(),
            durationSec: z.number().optional(),
            sourceFile: z.string().optional(),
          })
          .passthrough(),
      )
      .optional(),
    notesJson: z.array(z.unknown()).optional(),
    overtalkRegions: z.array(z.unknown()).optional(),
    updatedAt: z.string().optional(),
  })
  .passthrough();

export type TavikDataFile = z.infer<typeof TavikDataFileSchema>;

export type Validation<T> = { ok: true; data: T } | { ok: false; error: string };

/** The parsed and defaulted sidecar, or the failure text ("Invalid JSON" or the schema's issues). */
export function validateTavikDataFile(text: string): Validation<TavikDataFile> {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, error: "Invalid JSON" };
  }
  const parsed = TavikDataFileSchema.safeParse(value);
  if (parsed.success) return { ok: true, data: parsed.data };
  const issues = parsed.error.issues.map((i) => `${i.path.join(".")}: ${i.message}`).join("; ");
  return { ok: false, error: issues || "Schema validation failed" };
}

/** The last valid provenance record among a transcript's timing events, or null. */
export function parseRecipeProvenance(timingEvents: unknown): RecipeProvenanceRecord | null {
  if (!Array.isArray(timingEvents)) return null;
  for (let i = timingEvents.length - 1; i >= 0; i--) {
    const event = timingEvents[i] as { kind?: unknown; value?: unknown } | null;
    if (event?.kind !== "recipe.provenance") continue;
    const parsed = RecipeProvenanceRecordSchema.safeParse(event.value);
    if (parsed.success) return parsed.data;
  }
  return null;
}
